/*
 * Turns game moments into calls on the optional Ads service, choosing the ios_ or mobile_ calls by
 * platform. Creating the controller initialises advertising and requests an interstitial; on
 * Android it also leaves the banner id in the globals, where Sr_Ad_Banner picks it up. The restart
 * step takes the banner away and counts restarts towards the next interstitial. Load events are
 * only logged and change no state here.
 */
#include "services/ads_control.h"

#include "build_config.h"
#include "core/globals.h"
#include "runtime/numbers.h"

namespace gx {

namespace {

Platform platform_of(Game& g) {
    // A game without a system service counts as Platform::other, for which no banner or
    // interstitial is set up.
    return g.services().system ? g.services().system->platform() : Platform::other;
}

}  // namespace

void O_Ads_Controler::on_create(Game& g) {
    visible = false;
    Ads* ads = g.services().ads;
    if (!ads) return;
    switch (platform_of(g)) {
        case Platform::ios:
            ads->ios_banner_init();
            ads->ios_banner_load_interstitial();
            ads->ios_interstitial_init(build::ios_ad_app_id, build::ios_ad_app_signature);
            ads->ios_interstitial_cache();
            break;
        case Platform::android:
            ads->mobile_init(build::ad_interstitial_unit);
            // Must be set before Sr_Ad_Banner runs on Android, which passes on whatever id the
            // globals hold.
            globals(g).bannerId = build::ad_banner_unit;
            ads->mobile_load_interstitial();
            break;
        default:
            break;  // desktop and browser show no advertising
    }
}

void O_Ads_Controler::on_ad_event(Game& g, const AdEvent& event) {
    Platform p = platform_of(g);
    if (p != Platform::ios && p != Platform::android) return;
    g.log().line("Social async event...");
    if (event.type == "banner_load") {
        if (event.loaded)
            g.log().line("Banner loaded: size=" + num_to_text(event.width) + "," +
                         num_to_text(event.height));
        else
            g.log().line("Banner failed to load!");
    } else if (event.type == "interstitial_load") {
        g.log().line(event.loaded ? "Interstitial loaded" : "Interstitial failed to load!");
    }
}

void Sr_Ad_Banner(Game& g) {
    Ads* ads = g.services().ads;
    if (!ads) return;
    switch (platform_of(g)) {
        case Platform::ios:
            g.log().line("Add banner");
            ads->ios_banner_add();
            ads->ios_banner_move(0, 0);
            break;
        case Platform::android: {
            g.log().line("Add banner");
            ads->mobile_add_banner(globals(g).bannerId, 1);
            double w = ads->mobile_banner_width(), h = ads->mobile_banner_height();
            // Centred on the bottom edge of the device screen, not of the view.
            System* sys = g.services().system;
            double dw = sys ? sys->display_width() : 0, dh = sys ? sys->display_height() : 0;
            // A 320 by 50 banner on a 1080 by 1920 screen goes to (380, 1870). The size is asked
            // for after the banner has been added.
            ads->mobile_move_banner((dw - w) / 2, dh - h);
            break;
        }
        default:
            break;
    }
}

void restart_ad_step(Game& g) {
    Globals& gl = globals(g);
    bool ios = platform_of(g) == Platform::ios;
    Ads* ads = g.services().ads;
    g.log().line("Remove banner");
    if (ads) {
        if (ios)
            ads->ios_banner_remove();
        else
            ads->mobile_remove_banner();
    }
    // With a trigger of 4 and a count of 0, four restarts raise the count to 4 and the fifth takes
    // the other branch. Restarts are counted even when there is no Ads service.
    if (gl.Ad_Interstitial_Count < gl.Ad_Interstitial_Trigger) {
        gl.Ad_Interstitial_Count += 1;
    } else {
        // Asked for whether or not one has loaded; the count starts again either way.
        if (ads) {
            if (ios)
                ads->ios_interstitial_show();
            else
                ads->mobile_show_interstitial();
        }
        gl.Ad_Interstitial_Count = 0;
    }
}

}  // namespace gx
