#pragma once

#include <stdexcept>

namespace benchdata {

// Anything that stops the generation: a file that cannot be read or written, an SQL failure.
class GenerationError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace benchdata
