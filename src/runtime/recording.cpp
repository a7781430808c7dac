/*
 * Answers the sound, system, backend, leaderboard and advertising interfaces from memory, so a
 * caller can run without a real platform and have its calls inspected afterwards. Outside audio,
 * calls write a line to a ServiceCalls log if one was given; the log is held by plain pointer, so
 * it must outlive its users. Audio keeps its own call list and a clock that moves only in
 * advance(), so voices and fades stand still between those calls.
 */
#include "runtime/recording.h"

#include <algorithm>
#include <cctype>

#include "runtime/numbers.h"

namespace gx {

// ---- audio -------------------------------------------------------------------------------

void RecordingAudio::play(int sound, int priority, bool loop) {
    if (keep_calls) calls.push_back({"play", sound, loop, priority, 0, 0, now_});
    double length = 0;
    if (auto it = lengths.find(sound); it != lengths.end()) length = it->second;
    // Each play adds a voice, even for a sound already playing. A one-shot of 250 ms begun at 100
    // ends at 350; with no known length it ends at once.
    voices_.push_back({sound, loop, now_ + length});
}

bool RecordingAudio::is_playing(int sound) {
    return std::any_of(voices_.begin(), voices_.end(), [&](const Voice& v) {
        return v.sound == sound && (v.loop || v.ends > now_);
    });
}

void RecordingAudio::stop_all() {
    if (keep_calls) calls.push_back({"stop_all", 0, false, 0, 0, 0, now_});
    // Fades are left in place, so a sound played after this keeps the volume its last gain gave
    // it.
    voices_.clear();
}

void RecordingAudio::gain(int sound, double volume_to, double ms) {
    if (keep_calls) calls.push_back({"gain", sound, false, 0, volume_to, ms, now_});
    Fade f;
    // Read before the old fade is replaced, so a new fade starts from the level reached: 400 ms
    // into a 1000 ms fade from 1 to 0, that is 0.6.
    f.from = volume(sound);
    f.to = volume_to;
    f.start = now_;
    f.length = ms;
    fades_[sound] = f;
}

void RecordingAudio::advance(double ms) {
    now_ += ms;
    // The complement of the test in is_playing, so dropping these voices never changes its answer;
    // it only keeps the list short.
    std::erase_if(voices_, [&](const Voice& v) { return !v.loop && v.ends <= now_; });
}

double RecordingAudio::volume(int sound) const {
    auto it = fades_.find(sound);
    if (it == fades_.end()) return 1;
    const Fade& f = it->second;
    // Simulated time adds up frame lengths; a fade ends when its length has been reached.
    if (f.length <= 0 || now_ >= f.start + f.length - 1e-6) return f.to;
    // From 1 to 0.5 over 400 ms, begun at 200: at 300 t is 0.25 and the volume 0.875.
    double t = (now_ - f.start) / f.length;
    return f.from + (f.to - f.from) * t;
}

// ---- system ------------------------------------------------------------------------------

bool RecordingSystem::make_folder(const std::string& path) {
    if (calls_) calls_->add("system.make_folder " + path);
    // Folders share the set with files, so file_exists then answers true for this path.
    files.insert(path);
    return true;
}

void RecordingSystem::clipboard_set(const std::string& text) {
    if (calls_) calls_->add("system.clipboard " + text);
    clipboard = text;
}

void RecordingSystem::capture_screen(const std::string& png_path) {
    if (calls_) calls_->add("system.capture " + png_path);
    captures.push_back(png_path);
    files.insert(png_path);
}

void RecordingSystem::open_url(const std::string& url) {
    if (calls_) calls_->add("system.open_url " + url);
    opened_urls.push_back(url);
}

void RecordingSystem::disable_double_tap_secondary() {
    if (calls_) calls_->add("system.disable_double_tap_secondary");
}

namespace {
// The lambda takes unsigned char because std::isalnum is undefined for negative values, which a
// plain char can hold.
bool alnum40(const std::string& s) {
    return s.size() == 40 &&
           std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
}
}  // namespace

void RecordingParseApi::init(const std::string& id, const std::string& js_key,
                             const std::string& rest_key) {
    initialised = true;
    app_id = id;
    keys_well_formed = alnum40(id) && alnum40(js_key) && alnum40(rest_key);
    if (calls_) calls_->add("backend.init");
}

int RecordingParseApi::create_object(const std::string& class_name) {
    objects.push_back({class_name, {}, false});
    if (calls_) calls_->add("backend.create_object " + class_name);
    // The handle is the object's index, so removing or reordering entries in `objects` would
    // redirect handles already given out.
    return static_cast<int>(objects.size()) - 1;
}

void RecordingParseApi::set_field(int object, const std::string& name, double value) {
    set_field(object, name, num_to_text(value));
}

void RecordingParseApi::set_field(int object, const std::string& name, const std::string& value) {
    if (object < 0 || object >= static_cast<int>(objects.size())) return;
    // Appended, not replaced: setting a name twice keeps both values.
    objects[static_cast<std::size_t>(object)].fields.emplace_back(name, value);
    if (calls_) calls_->add("backend.set_field " + name + "=" + value);
}

void RecordingParseApi::save(int object) {
    if (object < 0 || object >= static_cast<int>(objects.size())) return;
    objects[static_cast<std::size_t>(object)].saved = true;
    if (calls_) calls_->add("backend.save " + objects[static_cast<std::size_t>(object)].class_name);
}

void RecordingLeaderboard::post_score(const std::string& leaderboard_id, double score) {
    posts.emplace_back(leaderboard_id, score);
    if (calls_) calls_->add("leaderboard.post_score " + leaderboard_id + " " + num_to_text(score));
}

void RecordingLeaderboard::sign_in() {
    // Leaves signed_in alone, so available() changes only when that member is set directly.
    if (calls_) calls_->add("leaderboard.sign_in");
}

void RecordingLeaderboard::show_leaderboards() {
    if (calls_) calls_->add("leaderboard.show_leaderboards");
}

void RecordingAds::mobile_init(const std::string& interstitial_unit) {
    add("ads.mobile_init " + interstitial_unit);
}

void RecordingAds::mobile_add_banner(const std::string& banner_unit, int size_code) {
    add("ads.mobile_add_banner " + banner_unit + " " + std::to_string(size_code));
}

void RecordingAds::mobile_move_banner(double x, double y) {
    add("ads.mobile_move_banner " + num_to_text(x) + " " + num_to_text(y));
}

void RecordingAds::ios_banner_move(double x, double y) {
    add("ads.ios_banner_move " + num_to_text(x) + " " + num_to_text(y));
}

void RecordingAds::ios_interstitial_init(const std::string& app_id, const std::string& signature) {
    add("ads.ios_interstitial_init " + app_id + " " + signature);
}

std::vector<AdEvent> RecordingAds::take_events() {
    std::vector<AdEvent> out;
    // Swapping empties `pending`, so each event is handed over once, in the order pushed.
    out.swap(pending);
    return out;
}

}  // namespace gx
