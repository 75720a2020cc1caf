/*
 * An event given to deliver() runs through the installed handler, and whatever the handler posts,
 * directly or in its answer, ends up in one ordered list. Both routes meet in record(), which
 * checks each post and keeps it even when it breaks a rule.
 */
#include "FakeInputHook.hpp"

namespace vistrel::testing {

bool FakeInputHook::install(Handler handler) {
    log_.requireMainThread(mainQueue_, "StageInputHook::install");
    if (handler_) log_.record("StageInputHook::install while installed");
    // A failed install leaves the handler and the install count as they were.
    if (installFails_) return false;
    handler_ = std::move(handler);
    ++installCount_;
    return true;
}

void FakeInputHook::remove() {
    log_.requireMainThread(mainQueue_, "StageInputHook::remove");
    if (!handler_) log_.record("StageInputHook::remove while not installed");
    handler_ = nullptr;
}

void FakeInputHook::reenable() {
    log_.requireMainThread(mainQueue_, "StageInputHook::reenable");
    ++reenableCount_;
}

void FakeInputHook::postToProcess(const StageInputEvent& event, std::int32_t pid) {
    log_.requireMainThread(mainQueue_, "StageInputHook::postToProcess");
    const bool isKey = event.type == StageEventType::keyDown || event.type == StageEventType::keyUp;
    // Key events may be posted from inside the handler; other types are flagged only while
    // deliver() is waiting for its answer.
    if (answering_ && !isKey) log_.record("the handler posted a pointer event instead of answering with it");
    record({event, pid});
}

void FakeInputHook::record(const Posted& post) {
    if (!post.event.isMarked()) log_.record("an unmarked event was posted");
    // Zero and negative pids are logged, so 1 is the lowest that passes.
    if (post.pid <= 0) log_.record("an event was posted to pid " + std::to_string(post.pid));
    posted_.push_back(post);
}

std::optional<StageInputEvent> FakeInputHook::makeKeyboardEvent(std::uint16_t keyCode, KeyDirection direction) {
    log_.requireMainThread(mainQueue_, "StageInputHook::makeKeyboardEvent");
    if (keyboardFails_) return std::nullopt;
    StageInputEvent event;
    event.type = direction == KeyDirection::down ? StageEventType::keyDown : StageEventType::keyUp;
    event.keyCode = keyCode;
    return event;
}

std::optional<InputVerdict> FakeInputHook::deliver(const StageInputEvent& event) {
    if (!handler_) return std::nullopt;
    // A copy, so that a handler which removes the hook does not destroy itself mid-call.
    const Handler handler = handler_;
    answering_ = true;
    const StageInputAnswer answer = handler(event);
    answering_ = false;
    // Comes after the handler has returned: if it posted a key event and answered with a pointer
    // event, the list holds the key first.
    if (answer.post) record({answer.post->event, answer.post->pid});
    return answer.verdict;
}

void FakeInputHook::verifyRemoved() {
    if (handler_) log_.record("the input hook was left installed after stop");
}

}  // namespace vistrel::testing
