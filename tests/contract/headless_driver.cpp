// The headless back end as the contract suite drives it: what it keeps of a
// window is what it "shows", and user input is posted to its queues.
#include "driver.h"

#include "platform/headless/headless.h"

namespace contract {
namespace {

namespace headless = platform::headless;

class HeadlessDriver final : public Driver {
public:
    void start() override
    {
        headless::reset_dialogs();
        platform::use_backend(headless::make_backend());
        platform::backend().initialize();
    }

    void stop() override
    {
        platform::use_backend(nullptr);
        headless::reset_dialogs();
    }

    bool visible(platform::Window* window) override { return headless::info(window).visible; }

    Size client_size(platform::Window* window) override
    {
        auto const info = headless::info(window);
        return { info.client_width, info.client_height };
    }

    Pixels pixels(platform::Window* window) override
    {
        Size const size = client_size(window);
        Pixels result { size.width, size.height, {} };
        for (int y = 0; y < result.height; ++y) {
            for (int x = 0; x < result.width; ++x)
                result.rgb.push_back(headless::pixel(window, x, y));
        }
        return result;
    }

    std::vector<platform::IconImage> icon(platform::Window* window) override { return headless::info(window).icon; }

    void request_close(platform::Window* window) override { headless::post_close_request(window); }

    int answer_report(platform::Window* owner, platform::Report const& report, ReportInput const& input) override
    {
        // Typed ahead: the report takes the posted input once it opens.
        for (auto const& key : input.keys)
            headless::post_report_key(key);
        if (input.close_box)
            headless::post_report_close();
        return platform::backend().show_report(owner, report);
    }
};

} // namespace

std::unique_ptr<Driver> make_headless_driver()
{
    return std::make_unique<HeadlessDriver>();
}

} // namespace contract
