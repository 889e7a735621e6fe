#pragma once

#include <functional>

namespace core {

// Every path that ends the station goes through endProgram(); tests replace the handler
// to observe the end instead of losing the test process.
using ExitHandler = std::function<void(int code)>;

void endProgram(int code = 0);
void setExitHandler(ExitHandler handler); // an empty handler restores the default
bool programEnded();                      // set once endProgram() ran, cleared by setExitHandler()

} // namespace core
