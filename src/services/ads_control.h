#pragma once
// The game's side of advertising: the controller every accepted tap creates, the banner the
// game-over panel asks for, and the restart's banner removal and interstitial count. The phone
// services answer on their own time; the game never waits for them or reads their outcome.
#include <string>

#include "runtime/game.h"

namespace gx {

class O_Ads_Controler : public Entity {
public:
    GX_KIND(O_Ads_Controler, 17);
    // One is left behind by every accepted tap, thousands in a long run: never moving, never
    // drawn, they cost a frame nothing.
    static constexpr bool kStill = true;

    void on_create(Game& g) override;
    void on_ad_event(Game& g, const AdEvent& event) override;
    // It has no fields of its own.
    void trace_fields(FieldSink&) const override {}
};

// Each game-over panel item asks once, on its fifth frame.
void Sr_Ad_Banner(Game& g);
// The restart fade runs this once on its creation: banner off, and every fifth restart of a
// launch an interstitial.
void restart_ad_step(Game& g);

}  // namespace gx
