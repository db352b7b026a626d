// The load's progress window.
#include "app/LoadProgress.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace skarnel {

TLoadProgress::TLoadProgress(const QString& text) : FBar(new QProgressBar(this)) {
    setObjectName(QStringLiteral("LoadProgress"));
    setWindowTitle(QStringLiteral("Skarnel"));
    setWindowModality(Qt::ApplicationModal);
    auto* label = new QLabel(text, this);
    FBar->setRange(0, Steps);
    FBar->setValue(0);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &TLoadProgress::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(FBar);
    layout->addWidget(buttons);
    setMinimumWidth(300);
}

void TLoadProgress::SetValue(int permille) {
    FBar->setValue(permille);
}

int TLoadProgress::Value() const {
    return FBar->value();
}

void TLoadProgress::reject() {
    FCancelled = true;
    QDialog::reject();
}

} // namespace skarnel
