#pragma once
// The game's own state (its globals), kept by the runtime without knowing what is in it: the
// trace, the report and the determinism hash learn its fields through the same field sink the
// kinds use.
#include "runtime/field_sink.h"

namespace gx {

class GameState {
public:
    virtual ~GameState() = default;
    virtual void visit(FieldSink& out) const = 0;
};

}  // namespace gx
