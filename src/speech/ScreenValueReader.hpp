#pragma once

#include <cstdint>
#include <set>

#include "speech/ControlValueReader.hpp"

namespace vistrel {

// Reads a control's value from the installed platform. Where the process is
// trusted and the accessible element at the point has a value (AT-SPI's
// Value interface), that number is the answer. Otherwise a small image
// around the point is captured (OcrCapturePlan::valueConfiguration), its
// text recognised, and the first number with a unit in it is the value
// (ValueWithUnit::find).
//
// An application whose element once answered with a value and then gives
// no answer at all is busy, not inaccessible: that read finds nothing rather
// than the picture's reading, so a drag never mixes the two ("22", then
// "22 dB" for the same value).
//
// No step runs on the main thread: the accessibility question runs on the
// reader's worker, the capture on the capture service's thread and the
// recognition on the recogniser's, so a drag is never held up. Main thread
// only; the caller sends one request at a time, and the reader outlives
// every read it was asked for.
class ScreenValueReader final : public ControlValueReader {
public:
    void readValueAt(Point pointGlobal, std::int32_t pid, Completion completion) override;

private:
    static void readByRecognition(Point pointGlobal, Completion completion);

    // The processes whose elements have answered with a value; main thread.
    std::set<std::int32_t> answeringPIDs_;
};

}  // namespace vistrel
