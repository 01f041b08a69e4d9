#pragma once

#include "session/model/fake_backend.h"
#include "session/model/session_model.h"
#include "support/qt/manual_clock.h"
#include "support/qt/spin.h"

#include <gtest/gtest.h>

namespace zv::test {

/// A model over the demo backend, not linked yet, on a clock that the test moves.
class ScriptedSession : public testing::Test {
protected:
    ManualClock clock;
    UserDefaults prefs;
    std::shared_ptr<FakeBackend> backend = std::make_shared<FakeBackend>("Alex", "Nika", false, clock);
    std::shared_ptr<SessionModel> model = SessionModel::make(backend, ParamTable::standard(), clock, &prefs);

    void connectAudio() {
        backend->linkUp(true);
        backend->producerJoin();
    }

    void connectTalk() {
        backend->inject(SessionEvents::TalkPeer{true});
        backend->inject(SessionEvents::Talk{{.link = TalkLink::good, .hubUp = true}});
    }

    using Commands = std::vector<PerformerCommand>;

    /// What the model has sent since the last call.
    Commands sent() { return std::exchange(backend->commands, {}); }

    /// `condition` must come true `seconds` from now, and no sooner.
    void expectAfter(double seconds, const std::function<bool()>& condition) {
        constexpr double kMargin = 0.01;
        clock.advance(seconds - kMargin);
        EXPECT_FALSE(condition()) << "before " << seconds << " s";
        clock.advance(2 * kMargin);
        EXPECT_TRUE(condition()) << "after " << seconds << " s";
    }
};

} // namespace zv::test
