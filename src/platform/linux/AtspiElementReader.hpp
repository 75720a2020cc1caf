#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/AccessibleElementReader.hpp"
#include "platform/linux/AtspiConnection.hpp"

namespace vistrel {

// The accessible element under a point, through AT-SPI 2 (libatspi): the
// desktop's applications, the top-level windows that are showing and hold
// the point, then the component at that point down to the deepest child.
// The name, the description, the Value interface's current value and the
// localized role name are read from it.
//
// Every libatspi call runs on the connection's worker, which keeps the
// library to a single thread. The main thread waits for an answer at most
// `answerTimeoutSeconds`; an application that hangs makes the answer absent,
// never the caller late. Each D-Bus call also has a short time-out of its
// own, so the worker recovers from a hung application.
class AtspiElementReader final : public AccessibleElementReader {
public:
    static constexpr double answerTimeoutSeconds = 0.6;

    explicit AtspiElementReader(AtspiConnection& connection);
    ~AtspiElementReader() override;
    AtspiElementReader(const AtspiElementReader&) = delete;
    AtspiElementReader& operator=(const AtspiElementReader&) = delete;

    std::optional<AccessibleAttributes> attributesOfElementAt(Point globalPoint,
                                                              std::optional<std::int32_t> applicationPID) override;
    // Runs the completion on the connection's worker.
    void readAttributesOfElementAt(Point globalPoint, std::optional<std::int32_t> applicationPID,
                                   AttributesCompletion completion) override;

private:
    AtspiConnection& connection_;
};

}  // namespace vistrel
