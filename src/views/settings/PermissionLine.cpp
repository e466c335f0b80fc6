#include "views/settings/PermissionLine.h"

#include "services/PermissionCenter.h"
#include "services/PermissionWatch.h"
#include "views/kit/KitLabel.h"
#include "views/kit/SettingsRow.h"
#include "views/kit/Skin.h"
#include "views/kit/StatusPip.h"
#include "views/kit/StyledButton.h"
#include "views/kit/Typeface.h"
#include "views/settings/PaneBuilding.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

QString titleFor(PermissionOffer::Action action)
{
    switch (action) {
    case PermissionOffer::Action::Allow:
        return QStringLiteral("Allow");
    case PermissionOffer::Action::OpenSettings:
        return QStringLiteral("Open Settings");
    case PermissionOffer::Action::Check:
        return QStringLiteral("Check");
    case PermissionOffer::Action::None:
        break;
    }
    return {};
}

} // namespace

PermissionLine::PermissionLine(Permission permission, const QString &icon, const QColor &tint, const QString &title,
    const QString &detail, const QString &grantedLabel, QWidget *parent)
    : QWidget(parent)
    , m_permission(permission)
    , m_detail(detail)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto *mark = new QWidget;
    mark->setAttribute(Qt::WA_TranslucentBackground);
    auto *markLayout = new QHBoxLayout(mark);
    markLayout->setContentsMargins(0, 0, 0, 0);
    markLayout->setSpacing(6);
    markLayout->addWidget(new KitLabel(grantedLabel, Typeface::text(12.5), Skin::positive()));
    markLayout->addWidget(new StatusPip(true));
    m_granted = mark;
    m_idle = new KitLabel({}, Typeface::text(12.5), Skin::secondaryLabel());
    m_idle->hide();
    m_button = PaneBuilding::quietButton(QStringLiteral("Allow"), Skin::accent());
    m_row = new SettingsRow(icon, tint, title, detail, PaneBuilding::sideBySide({mark, m_idle, m_button}, 0));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_row);

    PermissionCenter &center = PermissionCenter::shared();
    connect(m_button, &QAbstractButton::clicked, this, [this] {
        m_pageMessage.clear();
        PermissionCenter::shared().act(m_permission);
        refresh();
    });
    // A settings page the desktop lacks: the row says so until the status changes.
    connect(&center, &PermissionCenter::settingsPageUnavailable, this,
        [this](Permission permission, const QString &message) {
            if (permission != m_permission)
                return;
            m_pageMessage = message;
            refresh();
        });
    connect(&center, &PermissionCenter::statusesChanged, this, [this] {
        m_pageMessage.clear();
        refresh();
    });
    new PermissionWatch(&PermissionCenter::shared, this);
    refresh();
}

QString PermissionLine::action() const
{
    return m_button->isVisibleTo(const_cast<PermissionLine *>(this)) ? m_button->text() : QString();
}

bool PermissionLine::showsGranted() const
{
    return m_granted->isVisibleTo(const_cast<PermissionLine *>(this));
}

bool PermissionLine::showsIdle() const
{
    return m_idle->isVisibleTo(const_cast<PermissionLine *>(this));
}

void PermissionLine::showOnlyWhileInUse(std::function<bool()> inUse, const QString &idle)
{
    m_inUse = std::move(inUse);
    m_idle->setText(idle);
    refresh();
}

void PermissionLine::refresh()
{
    const PermissionCenter &center = PermissionCenter::shared();
    const bool granted = center.status(m_permission).isGranted();
    const PermissionOffer offer = center.offer(m_permission);
    const bool idle = granted && m_inUse && !m_inUse();
    m_granted->setVisible(granted && !idle);
    m_idle->setVisible(idle);
    const QString title = titleFor(offer.action);
    m_button->setVisible(!title.isEmpty());
    if (!title.isEmpty() && m_button->text() != title)
        m_button->setLabel(ButtonLabel::ofText(title));
    // The sentence stays beside the button: what it is for, or what to do instead.
    const QString instead = !m_pageMessage.isEmpty() ? m_pageMessage : offer.sentence;
    m_row->setSubtitle(granted || instead.isEmpty() ? m_detail : instead);
}
