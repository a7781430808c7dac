#include "core/scenes.h"

#include <stdexcept>
#include <vector>

#include "audio/sound_control.h"
#include "core/boot.h"
#include "core/computer.h"
#include "core/globals.h"
#include "enemies/enemy.h"
#include "enemies/enemy_kinds.h"
#include "enemies/waves.h"
#include "player/effects.h"
#include "player/ground.h"
#include "player/player.h"
#include "runtime/audio/synth.h"
#include "scenery/ambient.h"
#include "scenery/camera.h"
#include "scenery/layers.h"
#include "scenery/level_creator.h"
#include "screens/fades.h"
#include "screens/game_over.h"
#include "screens/game_over_ui.h"
#include "screens/options.h"
#include "screens/tips.h"
#include "screens/title.h"
#include "services/ads_control.h"

namespace gx {

namespace {
constexpr int kGrassTufts = 16;
}  // namespace

std::string sound_numbers_mismatch() {
    std::vector<SoundDef> bank;
    std::string unread;  // a sound the bank cannot read is missing from it, and told as such
    parse_embedded_sounds(bank, unread);
    std::vector<BankSound> played(effect_sounds().begin(), effect_sounds().end());
    played.insert(played.end(), enemy_sounds().begin(), enemy_sounds().end());
    return check_bank_sounds(played, bank);
}

void register_game(Game& g) {
    // The bank is packed into the build, so one look a process settles it.
    static const std::string mismatch = sound_numbers_mismatch();
    if (!mismatch.empty()) throw std::logic_error(mismatch);

    globals(g);  // the game's state exists, and is traced, from the first frame
    KindRegistry& k = g.kinds();
    k.add<O_Game_ini>();
    k.add<O_Intro>();
    k.add<O_Computer>();
    k.add<O_Enemies>();
    k.add<O_Enemy>();
    k.add<O_Solid>();
    k.add<O_Player>();
    k.add<O_Camera_Follow>();
    k.add<ocam_camera>();
    k.add<O_Level_Creator>();
    k.add<O_Level_BG>();
    k.add<O_Ground>();
    k.add<O_Grass>();
    k.add<O_Sunlight>();
    k.add<O_Sunlight_t>();
    k.add<O_Overlay>();
    k.add<O_Particle_System>();
    k.add<O_Particle_Single>();
    k.add<O_Jump_Dust>();
    k.add<O_Fall_Dust>();
    k.add<O_Particle>();
    k.add<O_Game_Over>();
    k.add<O_Title>();
    k.add<O_Title_UI>();
    k.add<O_Options>();
    k.add<O_Options_BG>();
    k.add<O_Option_Button_1>();
    k.add<O_Option_Button_2>();
    k.add<O_Option_Button_3>();
    k.add<O_Option_Button_4>();
    k.add<O_Option_1>();
    k.add<O_Option_2>();
    k.add<O_Option_3>();
    k.add<O_Options_Exit>();
    k.add<O_Tips>();
    k.add<O_Game_Over_UI>();
    k.add<O_Fade_Out>();
    k.add<O_Fade_In>();
    k.add<O_Ads_Controler>();

    // Boot holds one entity and lasts three frames; it must not be the last scene.
    SceneDef boot;
    boot.name = kSceneBoot;
    boot.speed = 60;
    boot.background = Rgb{24, 14, 30};
    boot.layout = {{O_Game_ini::kind_number, 0, 0}};
    g.add_scene(std::move(boot));

    SceneDef intro;
    intro.name = kSceneIntro;
    intro.speed = 60;
    intro.background = Rgb{36, 18, 40};
    intro.layout = {{O_Intro::kind_number, 0, 0}};
    g.add_scene(std::move(intro));

    SceneDef level;
    level.name = kSceneLevel;
    level.width = kLevelWidth;
    level.height = kLevelHeight;
    level.speed = kLevelSpeed;
    level.background = Rgb{92, 46, 78};
    // The controller comes first, so its Step runs before every other entity's.
    level.layout = {{O_Computer::kind_number, 0, 0}, {O_Camera_Follow::kind_number, 0, 0}};
    // The jungle's ambient pieces place themselves; the layout only says how many there are.
    level.layout.push_back({O_Ground::kind_number, 0, 0});
    for (int i = 0; i < kGrassTufts; ++i) level.layout.push_back({O_Grass::kind_number, 0, 0});
    for (int ambient : {O_Sunlight::kind_number, O_Sunlight_t::kind_number, O_Overlay::kind_number,
                        O_Overlay::kind_number, O_Overlay::kind_number})
        level.layout.push_back({ambient, 0, 0});
    g.add_scene(std::move(level));
}

}  // namespace gx
