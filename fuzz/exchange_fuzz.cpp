// libFuzzer target for both exchange-file readers (fuzz/CMakeLists.txt; run
// with scripts/fuzz). Any input must be read or refused with a flag:
// no crash, no read outside a buffer, no undefined behaviour. A test that
// was read and that the writers accept must read back from what they write
// (the writers never produce a file their own readers refuse).
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/ByteIO.h"
#include "selection/ExchangeFiles.h"
#include "FuzzCheck.h"

using namespace brantel;

namespace {

// A version 2 container holding one block, as W3DataFile lays it out.
std::vector<std::uint8_t> container(const FlowTest& t, const std::vector<std::uint8_t>& block)
{
    std::vector<std::uint8_t> out(kKD3NewFileBytes, 0);
    out[0] = 'K';
    out[1] = 'D';
    out[2] = '3';
    out[3] = 0x1E;
    out[4] = 'B';
    WriteInt16LE(out, 5, 1);
    std::vector<std::uint8_t> entry(16, 0);
    TransferBuffer e(entry, TransferBuffer::Direction::Write);
    std::string name = KD3NameKey(t.Name());
    std::int16_t kind = std::int16_t(t.Condition.FullTestKind());
    std::int16_t length = std::int16_t(block.size());
    std::int32_t offset = kKD3NewFileBytes;
    e.RwStr(name, 8);
    e.RwInt(kind);
    e.RwInt(length);
    e.RwLong(offset);
    std::copy(entry.begin(), entry.end(), out.begin() + 7);
    out.insert(out.end(), block.begin(), block.end());
    return out;
}

void version2(const std::uint8_t* data, size_t size)
{
    MemorySource src(data, size);
    FlowTest notes;
    R2DataSource(notes, src, 2);
    FlowTest t;
    if (R2DataSource(t, src, 1) != 0) return;
    std::vector<std::uint8_t> bytes;
    if (BuildKD2Bytes(t, bytes) != 0) return;
    MemorySource again(bytes);
    FlowTest back;
    FUZZ_CHECK(R2DataSource(back, again, 1) == 0);
    FUZZ_CHECK(back.Records() == t.Records());
}

void version3(const std::uint8_t* data, size_t size)
{
    MemorySource src(data, size);
    KD3Head head;
    if (Read3Head(src, head) != 0) return;
    // A few entries are enough: later ones exercise the same code, and a
    // cheap input keeps the executions per second high.
    size_t tried = 0;
    bool roundTripped = false;
    for (const auto& e : head.Entries) {
        if (++tried > 4) break;
        for (int mode : {2, 1}) {
            if (mode == 2 && tried > 1) continue;  // the notes-only path once is enough
            FlowTest t;
            t.SetName(QPTrim(e.Name));
            SetFullTestKind(t.Condition, e.FullKind);
            if (R3DataSource(t, src, head, mode) != 0 || mode == 2 || roundTripped) continue;
            roundTripped = true;
            std::vector<std::uint8_t> block;
            if (BuildKD3Block(t, block) != 0) continue;
            const std::vector<std::uint8_t> file = container(t, block);
            MemorySource again(file);
            KD3Head h2;
            FUZZ_CHECK(Read3Head(again, h2) == 0);
            FlowTest back;
            back.SetName(t.Name());
            back.Condition.Kind = t.Condition.FullTestKind();
            FUZZ_CHECK(R3DataSource(back, again, h2, 1) == 0);
            FUZZ_CHECK(back.Records() == t.Records());
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    version2(data, size);
    version3(data, size);
    return 0;
}
