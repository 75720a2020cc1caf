/*
 * Runs xset to quicken key repeat on construction and to undo that on destruction, where set_
 * decides whether the undo runs.
 */
#include "FastKeyRepeat.hpp"

#include <vector>

#include "ChildProcess.hpp"
#include "XTestSession.hpp"

namespace vistrel::testing {

namespace {

bool runXset(const XTestSession& session, const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{"xset"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    auto xset = ChildProcess::start(argv, session.environment(), ChildProcess::Output::discard);
    return xset && xset->waitForExit(10.0) == 0;
}

}  // namespace

FastKeyRepeat::FastKeyRepeat(const XTestSession& session) : session_(session) {
    // The rate is set only once repeat has been turned on, and isSet() is true only if both runs
    // exit with 0.
    set_ = runXset(session_, {"r", "on"}) && runXset(session_, {"r", "rate", "100", "50"});
}

FastKeyRepeat::~FastKeyRepeat() {
    // Without values, xset puts back the server's default delay and rate.
    if (set_) runXset(session_, {"r", "rate"});
}

}  // namespace vistrel::testing
