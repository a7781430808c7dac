/*
 * Builds a game on the recording services and drives it frame by frame. The constructor fills in
 * the fake system, registers the kinds, sets the seed and hooks the frame callback, all before the
 * game starts, so that nothing in start-up runs on defaults. The callback adds one list of sound
 * commands per drawn frame, and the play queries read those lists.
 */
#include "support/harness.h"

namespace gx::test {

// With shared_files two harnesses can work on the same files in turn; the caller keeps that object
// alive, since only a reference is held.
Harness::Harness(HarnessOptions options, MemorySecureMapFiles* shared_files)
    : files(shared_files ? *shared_files : own_files) {
    system.platform_value = options.platform;
    system.browser = options.browser;
    system.display_w = options.display_w;
    system.display_h = options.display_h;
    system.time.second = options.clock_second;
    Services services{.audio = options.audio ? options.audio : &audio,
                      .files = &files,
                      .log = &log,
                      .system = &system,
                      .backend = options.backend ? options.backend : &backend,
                      .ads = &ads,
                      .leaderboard = &leaderboard};
    game_ = std::make_unique<Game>(services, options.sprites ? options.sprites : shared_sprites());
    register_game(*game_);
    if (options.register_extra) options.register_extra(*game_);
    game_->state<LaunchOptions>().seed = options.seed;
    game_->on_frame_drawn = [this](Game& g) { sounds_.push_back(g.frame_sounds()); };
    game_->start();
}

void Harness::frame() {
    game_->frame();
}

void Harness::frames(int n) {
    for (int i = 0; i < n; ++i) frame();
}

// The check comes after each frame, so one frame runs even if the condition held beforehand.
bool Harness::run_until(const std::function<bool(Game&)>& done, int limit) {
    for (int i = 0; i < limit; ++i) {
        frame();
        if (done(*game_)) return true;
    }
    return false;
}

void Harness::to_level() {
    run_until([](Game& g) { return g.scene().name == kSceneLevel; });
}

std::vector<int> Harness::plays_in_frame(std::size_t index) const {
    std::vector<int> out;
    if (index >= sounds_.size()) return out;
    for (const SoundCmd& s : sounds_[index])
        if (s.op == SoundCmd::Op::play) out.push_back(s.sound);
    return out;
}

std::vector<int> Harness::all_plays() const {
    std::vector<int> out;
    for (const auto& frame : sounds_)
        for (const SoundCmd& s : frame)
            if (s.op == SoundCmd::Op::play) out.push_back(s.sound);
    return out;
}

namespace {

// The mask's corners are inclusive: size 32 gives x2 = y2 = 31.
Sprite box_sprite(const char* name, int size, double origin) {
    Sprite s;
    s.name = name;
    s.width = s.height = size;
    s.xorig = s.yorig = origin;
    Image img;
    img.w = img.h = size;
    img.rgba.assign(static_cast<std::size_t>(size * size), 0xff00ffffu);
    s.frames.push_back(img);
    Mask m;
    m.x1 = m.y1 = 0;
    m.x2 = m.y2 = size - 1;
    m.w = m.h = size;
    s.masks.push_back(m);
    return s;
}

}  // namespace

// Built once, on a copy, so the shared registry never gains the test boxes.
std::shared_ptr<const SpriteRegistry> sprites_with_test_boxes() {
    static const std::shared_ptr<const SpriteRegistry> registry = [] {
        auto r = std::make_shared<SpriteRegistry>(*shared_sprites());
        r->add(box_sprite("T_Box_32", 32, 16));
        r->add(box_sprite("T_Box_8", 8, 0));
        return std::shared_ptr<const SpriteRegistry>(r);
    }();
    return registry;
}

}  // namespace gx::test
