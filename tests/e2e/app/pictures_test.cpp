// The real window at its design size and at its least, saved to artifacts/app for a person to look at.

#include "e2e/app/direct_session.h"
#include "standins/producer/frames.h"

namespace zv::test {
namespace {

struct Scene {
    std::string language;
    std::string producer;
    std::string tab;
    std::string lyrics;
    const char* drawerButton;
    const char* notepadButton;
};

const Scene kScenes[] = {
    {"en", "Mira Tarvin", "Harbour Lights",
     "Verse 1\nThe ferry left at half past nine,\nI kept your coat, you kept the time.\n"
     "The gulls went quiet, one by one,\nand I stood counting what was gone.\n\n"
     "Chorus\nLeave the harbour lights on low,\nI know the way, I'll take it slow.",
     "My sound", "Lyrics"},
    {"ru", "Мира Тарвин", "Огни гавани",
     "Куплет 1\nПаром ушёл в начале дня,\nтвоё пальто хранит меня.\n\nПрипев\nОставь огни гореть в порту,\n"
     "я их увижу за версту.",
     "Мой звук", "Текст"},
};

TEST_F(DirectSession, EveryButtonStaysInsideTheWindowAtBothSizesInBothLanguages) {
    for (const Scene& scene : kScenes) {
        app.reset();
        start(scene.producer, {"--sim-card", "--sim-voice", "0.3"}, {{"PERFORMER_LANG", scene.language}});
        producer->shareNotebookTab(scene.tab, scene.lyrics);
        producer->sendEvent(standin::numberEvent("rec_on", 4));
        app->click(Wanted(scene.notepadButton).withRole("push button"));
        app->click(scene.drawerButton);
        app->moveTo({0, 0});

        for (const QSize size : {QSize(1280, 800), QSize(1024, 640)}) {
            app->resizeWindow(size);
            const QRect window = app->control("ZOLVANE").frame;
            for (const Control& control : app->controls()) {
                if (control.role != "push button") continue;
                EXPECT_TRUE(window.contains(control.frame)) << control.name.toStdString();
                EXPECT_FALSE(control.name.isEmpty());
            }
            app->saveScreenshot(scene.language + '-' + std::to_string(size.width()));
        }
    }
}

} // namespace
} // namespace zv::test
