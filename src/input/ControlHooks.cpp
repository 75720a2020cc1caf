#include "input/ControlHooks.hpp"

#include "model/VistrelStore.hpp"

namespace vistrel {

VistrelStore& ControlHooks::ensureStore() const { return store ? store() : VistrelStore::shared(); }

}  // namespace vistrel
