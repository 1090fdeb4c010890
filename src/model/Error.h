#pragma once
// The program's error: a number and a description, as the error trace
// reports them. Thrown by any layer (the model included, hence standard
// library only here); caught and reported at a command or start-up step
// boundary by the error trace in shell/ErrorTrace.h.
#include <stdexcept>
#include <string>

namespace brantel {

class Error : public std::runtime_error {
public:
    Error(long number, std::string description)
        : std::runtime_error(description), Number(number), Description(std::move(description))
    {
    }

    long Number;
    std::string Description;
};

}  // namespace brantel
