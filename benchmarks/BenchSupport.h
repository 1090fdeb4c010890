// Helpers the benchmark programs share: a sample lift test, the column list
// of a stored table for copying rows in SQL, and timing a whole program run.
#pragma once

#include "database/DBTestData.h"
#include "model/FlowTest.h"
#include "platform/Sqlite.h"

#include <chrono>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace brantel::bench {

// A manual lift test of 24 readings with pitots, named "T<n>".
inline FlowTest MakeTest(int n)
{
    FlowTest t;
    TestCondition& c = t.Condition;
    c.Kind = 5;
    c.Name = "T" + std::to_string(n);
    c.PitotPerLift = 2;
    c.Barometer = 29.92f;
    c.DryBulb = 70;
    c.WetBulb = 60;
    c.FudgeFactor = 1;
    c.WeatherCorrection = true;
    c.TheDate = DateFromYMD(2024, 5, 1);
    c.HeadIntakeVDia = c.HeadExhaustVDia = 2.02f;
    for (int i = 1; i <= 4; ++i) c.SetXArea(i, 1.8), c.SetXArea(-i, 1.8);
    t.BenchKind = 2;
    t.SetNotes("Benchmark test " + std::to_string(n));
    t.SetRecordLength();
    t.SetRecords(24);
    for (int r = 1; r <= 24; ++r) {
        c.SetLift(r, 0.025 * r);
        t.SetFlowData(r, 1, 0.025 * r);
        t.SetFlowData(r, 2, 10.0 * r);
        t.SetFlowData(r, 3, 10.5 * r);
        t.SetFlowData(r, 4, 28);
        t.SetFlowData(r, 5, 27.9);
        t.SetFlowData(r, 8, 90 + r);
        t.SetFlowData(r, 9, 95 + r);
        t.SetFlowData(r, 31, 70);
        t.SetFlowData(r, 32, 70);
        t.SetFlowData(r, 36, 1);
    }
    return t;
}

// The table's columns, quoted, in definition order; with `select` the key
// column is replaced by keyExpr (for INSERT ... SELECT copies).
inline std::string Columns(const std::string& table, const std::string& key, const std::string& keyExpr, bool select)
{
    std::string out;
    for (const auto& def : DBTestData::FindTableDefinition(table)->Fields) {
        auto f = DBTestData::ParseFieldDef(def);
        std::string name = sqlite::QuoteId(f.Name);
        if (select && f.Name == key) name = keyExpr;
        out += (out.empty() ? "" : ", ") + name;
    }
    return out;
}

// Runs the command with stdout to /dev/null and returns its wall time in
// seconds; -1 when it did not end with status 0.
inline double Run(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? took.count() : -1;
}

}  // namespace brantel::bench
