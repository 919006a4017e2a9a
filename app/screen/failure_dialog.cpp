#include "app/screen/failure_dialog.hpp"

#include <memory>

#include <QApplication>
#include <QMessageBox>
#include <QString>

#include "app/screen/display.hpp"

namespace glintara {

void showFailureDialog(const std::string& lines) {
    if (!displayReachable()) {
        return;
    }
    // The windows' own application where they had one; else one for the dialog alone.
    quietenQt();
    std::unique_ptr<QApplication> own;
    if (QApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "glintara";
        static char* argv[] = {name, nullptr};
        own = std::make_unique<QApplication>(argc, argv);
    }
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Glintara"),
                    QString::fromStdString(lines).trimmed(), QMessageBox::Close);
    box.exec();
}

}  // namespace glintara
