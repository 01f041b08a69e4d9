#include "support/views/gallery.h"

#include "support/basics/build_paths.h"
#include "support/views/view_host.h"
#include "ui/kit/design/label.h"

namespace zv::test {

void GalleryPage::section(const QString& title, std::vector<LayoutItem> views) {
    views.push_back(stretch());
    if (!sections_->isEmpty()) sections_->addSpacing(ZVSpace::l);
    sections_->addWidget(new Label(title.toUpper(), ZVFont::tick.tracked(1), ZVVantrell::quiet));
    sections_->addLayout(row({.spacing = 20}, views));
}

void GalleryPage::render(const QString& name, void (*fill)(GalleryPage&)) {
    for (const bool russian : {false, true}) {
        GalleryPage page(russian);
        View* content = box(page.sections_);
        setEnvironment(content, &Environment::locale, QLocale(russian ? QLocale::Russian : QLocale::English));
        setEnvironment(content, &Environment::zvStaticRendering, true);
        fill(page);

        ViewHost host(content);
        for (const int scale : {1, 2}) {
            const QImage picture = host.picture(scale);
            QImage blank = picture;
            blank.fill(ZVColor::bg);
            EXPECT_FALSE(picture == blank);
            const QString file = QString("gallery/%1.%2@%3x.png").arg(name.toLower(), russian ? "ru" : "en").arg(scale);
            EXPECT_TRUE(picture.save(QString::fromStdString(artifactPath(file.toStdString()))));
        }
    }
}

} // namespace zv::test
