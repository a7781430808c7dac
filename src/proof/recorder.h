#pragma once
// Records every run of the game scene as the game plays it, so that the run's proof can be had
// when it ends: from each start or restart of the scene, the state the scene starts from and
// everything handed to the game by frame, up to the game over.
//
// The application owns one for its game. A leaderboard client asks it for the proof of the run
// while the game posts that run's score:
//
//     gx::proof::Recorder recorder(game);          // before game.start()
//     ...
//     void post_score(const std::string& id, double score) override {
//         std::optional<std::string> proof = recorder.proof_for(score);
//         ...
//     }
#include <functional>
#include <optional>
#include <string>

#include "proof/proof.h"
#include "runtime/game.h"

namespace gx::proof {

class Recorder final : public InputObserver {
public:
    // Watches `g` until the recorder goes; attach it before the game starts, so that it sees
    // the first start of the game scene.
    explicit Recorder(Game& g);
    ~Recorder() override;
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // The proof of the run under way, claiming `score` at the frame under way (at the game
    // over, the frame that posts the score), as one line of JSON without a line end. Asked
    // after the game over, it is still that game over's proof, until the scene starts again.
    // Nothing when no run of the game scene is under way, or when the run is longer or has
    // more events than a proof may hold (proof::kMaxFrames, kMaxEvents, kMaxBytes). A run that
    // used a developer key gets its proof too, which the verifier refuses.
    std::optional<std::string> proof_for(double score) const;

    // Called with the run's proof once per game over, at the end of its frame: for runs that
    // keep their proofs (the headless --proof-out).
    std::function<void(const std::string& proof)> on_game_over;

    // Whether a run of the game scene is being recorded, and whether it has used a developer
    // key so far.
    bool recording() const { return active_; }
    bool used_developer_key() const { return developer_key_; }

    void scene_starting(Game& g) override;
    void frame_starting(Game& g) override;
    void ad_events_taken(Game& g, const std::vector<AdEvent>& events) override;
    void prompt_answered(Game& g, double answer) override;
    void frame_ended(Game& g) override;

private:
    void add(Event e);

    Game& game_;
    InputObserver* previous_ = nullptr;
    Proof run_;  // the start state and the events so far; run_.frames counts the frames run
    bool active_ = false;    // in a run of the game scene
    bool over_ = false;      // its game over has come: nothing more is recorded
    bool overflow_ = false;  // more frames or events than a proof may hold
    bool developer_key_ = false;
    double pointer_x_ = 0, pointer_y_ = 0;  // where the pointer last stood in the record
};

}  // namespace gx::proof
