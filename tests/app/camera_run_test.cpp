// A scripted headless run seen through its trace: the title close up, the widening after the
// start tap, and the view centred on the play area with the ground line two thirds down it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <unistd.h>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

double smoothstep(double t) {
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    return t * t * (3 - 2 * t);
}

const nlohmann::json* entity(const nlohmann::json& line, const char* kind) {
    for (const auto& e : line["entities"])
        if (e["kind"] == kind) return &e;
    return nullptr;
}

TEST(CameraRun, TheTraceShowsTheCloseUpTheWideningAndTheGroundLine) {
    fs::path dir = fs::temp_directory_path() / ("gorlax-camera-run-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Start, read the two tips, then jumps and a double jump.
    std::ofstream(dir / "s.txt") << "300 press 216 300\n340 tap\n380 tap\n420 tap\n470 tap\n"
                                    "476 tap\n540 tap\n600 tap\n";
    std::string cmd = std::string(GORLAX_EXE) + " --headless --frames 700 --seed 1 --save-dir " +
                      (dir / "save").string() + " --log " + (dir / "log").string() + " --script " +
                      (dir / "s.txt").string() + " --trace " + (dir / "t.jsonl").string() +
                      " >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);

    std::ifstream trace(dir / "t.jsonl");
    std::string text;
    int close_ups = 0, widening = 0, grounded_checked = 0, airborne = 0, level_frames = 0;
    bool was_grounded = false;
    while (std::getline(trace, text)) {
        auto line = nlohmann::json::parse(text);
        if (line["scene"] != "R_Level_1") continue;
        ++level_frames;
        const auto& v = line["view"];
        const auto& gl = line["globals"];
        double x = v["x"], y = v["y"], w = v["w"], h = v["h"];
        double pw = v["port_w"], ph = v["port_h"];
        double level = gl["Run_Time_Level"], run = gl["Run_Time_Run"];
        const auto* rig = entity(line, "ocam_camera");
        ASSERT_NE(rig, nullptr) << line["frame"];
        for (const char* f : {"_zoom", "_zoom_time", "_fx_zoom", "_fx_scroll", "_fx_tilt",
                              "_fx_fade", "_fx_flash", "_fx_shake", "_fade_alpha", "_flash_alpha"})
            ASSERT_TRUE(rig->contains(f)) << f;
        EXPECT_EQ((*rig)["_view_object"], 96);
        EXPECT_EQ(gl["Camera"], (*rig)["id"]);
        EXPECT_EQ((*rig)["_fade_alpha"], 0);
        EXPECT_EQ((*rig)["_flash_alpha"], 0);
        EXPECT_EQ(v["angle"], 0);

        // Centred on the play area of the 432-wide view the scene started with, on every frame.
        EXPECT_NEAR(x + w / 2, 216, 1e-9) << line["frame"];

        double zoom = (*rig)["_zoom"];
        if (run >= 2 && level <= 1) {
            ++close_ups;
            EXPECT_EQ(zoom, 70) << line["frame"];
            EXPECT_NEAR(w, pw * 0.7, 1e-9) << line["frame"];
            EXPECT_NEAR(h, ph * 0.7, 1e-9) << line["frame"];
        } else if (level >= 2 && level <= 41) {
            ++widening;
            double i = level - 1;
            EXPECT_NEAR(zoom, 70 + 30 * smoothstep(i / 40), 1e-9) << line["frame"];
            EXPECT_NEAR(w, pw * zoom / 100, 1e-9) << line["frame"];
            if (i == 1) {
                EXPECT_NEAR(zoom, 70.06, 0.005);
            } else if (i == 10) {
                EXPECT_NEAR(zoom, 74.69, 0.005);
            } else if (i == 20) {
                EXPECT_NEAR(zoom, 85, 1e-9);
            } else if (i == 30) {
                EXPECT_NEAR(zoom, 95.31, 0.005);
            }
        } else if (level > 41) {
            EXPECT_EQ(zoom, 100) << line["frame"];
            EXPECT_NEAR(w, pw, 1e-9);
            EXPECT_NEAR(h, ph, 1e-9);
        }

        // The camera places the view in Step from where the marker stood after the frame before,
        // so the landing frame itself still shows the marker's last airborne height.
        const auto* fighter = entity(line, "O_Player");
        ASSERT_NE(fighter, nullptr);
        bool grounded = (*fighter)["grounded"] == 1;
        if (grounded && was_grounded && run >= 2) {
            ++grounded_checked;
            EXPECT_NEAR(y + h * 2 / 3, gl["Ground_y"].get<double>(), 1e-9) << line["frame"];
        }
        if (!grounded) ++airborne;
        was_grounded = grounded;
    }
    EXPECT_GT(level_frames, 400);
    EXPECT_GT(close_ups, 80);
    EXPECT_EQ(widening, 40);
    EXPECT_GT(airborne, 20);
    EXPECT_GT(grounded_checked, 200);
    fs::remove_all(dir);
}

}  // namespace
