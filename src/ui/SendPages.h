#pragma once

#include <cstdint>
#include <string>

#include "ui/MenuModel.h"
#include "ui/MenuState.h"

// The headset edition's pages for sending a scan to Fernhold. Here only review mode draws them.
namespace quest {

/// False when the pairing code is no good any more, so that a new one must be read.
bool isRetryableSendFailure(const std::string& code);

/// What went wrong and what to do about it. Unknown codes get a general sentence.
std::string sendFailureText(const std::string& code, const std::string& scanName);

/// What the transfer is doing with scan `index`, counted from 0, of `count`.
std::string sendProgressLabel(const std::string& phase, int32_t index, int32_t count);

/// The page of the state's send step.
MenuModel sendPage(const MenuState& state);

} // namespace quest
