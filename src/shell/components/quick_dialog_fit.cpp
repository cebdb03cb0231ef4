#include "shell/components/quick_dialog_fit.h"

#include "shell/provider/theme_provider.h"

#include <QPointer>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>

namespace {

constexpr const char *kFitted = "_velistoFitted";

QQuickItem *findNamed(QQuickItem *item, const QString &name) {
  if (!item) return nullptr;
  if (item->objectName() == name) return item;
  for (QQuickItem *child : item->childItems())
    if (QQuickItem *found = findNamed(child, name)) return found;
  return nullptr;
}

QQuickItem *fileListOf(QObject *dialog) {
  auto *window = dialog ? qobject_cast<QQuickWindow *>(dialog->property("parentWindow").value<QWindow *>()) : nullptr;
  if (!window) return nullptr;
  QQuickItem *root = window->contentItem();
  // Qt's Quick dialogs name their list so in every style.
  return findNamed(root->parentItem() ? root->parentItem() : root, QStringLiteral("fileDialogListView"));
}

// A file row's size and date columns end where the row's text ends, not
// where the filter box below the list ends.
void spanDetails(QQuickItem *row) {
  QQmlProperty span(row, QStringLiteral("fileDetailRowWidth"));
  if (!span.isValid()) return;
  const double right = row->property("rightPadding").toDouble();
  span.write(int(std::max(0.0, row->width() - right)));
}

void spanEveryRow(QQuickItem *list) {
  auto *rows = list->property("contentItem").value<QQuickItem *>();
  if (!rows) return;
  for (QQuickItem *row : rows->childItems()) {
    if (!row->property(kFitted).toBool()) {
      row->setProperty(kFitted, true);
      QObject::connect(row, &QQuickItem::widthChanged, row, [row] { spanDetails(row); });
    }
    spanDetails(row);
  }
}

// Save and Cancel stand beside the filter box while the row has room for
// the three; in a narrow dialog they go to a row of their own below, so the
// file name and the filter keep the room their texts need.
void arrangeFooter(QObject *impl, double width) {
  // The footer's grid: the footer itself in some styles, inside it in others.
  QList<QQuickItem *> pending{impl->property("footer").value<QQuickItem *>()};
  QQuickItem *grid = nullptr;
  while (!pending.isEmpty() && !grid) {
    QQuickItem *next = pending.takeFirst();
    if (next && next->inherits("QQuickGridLayout")) grid = next;
    else if (next) pending << next->childItems();
  }
  if (!grid) return;
  QQuickItem *buttons = nullptr;
  QQuickItem *filter = nullptr;
  double labels = 0;
  for (QQuickItem *child : grid->childItems()) {
    if (child->inherits("QQuickDialogButtonBox")) buttons = child;
    else if (child->inherits("QQuickComboBox")) filter = child;
    else if (child->inherits("QQuickLabel") && child->isVisible()) labels = std::max(labels, child->implicitWidth());
  }
  QQmlContext *context = buttons ? qmlContext(buttons) : nullptr;
  if (!filter || !context) return;
  const double gaps = 2 * grid->property("columnSpacing").toDouble() + 2 * QuickDialogFit::kFooterMargin;
  const bool below = QuickDialogFit::buttonsBelow(width, labels + filter->implicitWidth() + gaps,
                                                  buttons->implicitWidth());
  QQmlProperty(buttons, QStringLiteral("Layout.row"), context).write(below ? 2 : 1);
  QQmlProperty(buttons, QStringLiteral("Layout.column"), context).write(below ? 0 : 2);
  QQmlProperty(buttons, QStringLiteral("Layout.columnSpan"), context).write(below ? 3 : 1);
  QQmlProperty(buttons, QStringLiteral("Layout.alignment"), context)
      .write(below ? int(Qt::AlignRight | Qt::AlignVCenter) : int(Qt::AlignVCenter));
}

void resize(QObject *impl, QQuickWindow *window) {
  const QSizeF size = QuickDialogFit::size(ThemeProvider::shared().appZoomRatio(), window->size());
  impl->setProperty("width", size.width());
  impl->setProperty("height", size.height());
  arrangeFooter(impl, size.width());
}

} // namespace

QSizeF QuickDialogFit::size(double zoom, QSizeF window) {
  // Below 1 the dialog keeps its size: its buttons do not shrink with the text.
  const double scale = std::max(1.0, zoom);
  return {std::max(0.0, std::min(kWidth * scale, window.width() - 2 * kMargin)),
          std::max(0.0, std::min(kHeight * scale, window.height() - 2 * kMargin))};
}

bool QuickDialogFit::buttonsBelow(double width, double filterRow, double buttons) {
  return filterRow + buttons > width;
}

QObject *QuickDialogFit::implOf(QObject *dialog) {
  QQuickItem *list = fileListOf(dialog);
  QQmlContext *context = list ? qmlContext(list) : nullptr;
  QObject *impl = context ? context->contextObject() : nullptr;
  return impl && impl->inherits("QQuickPopup") ? impl : nullptr;
}

void QuickDialogFit::fit(QObject *dialog) {
  QObject *impl = implOf(dialog);
  QQuickItem *list = fileListOf(dialog);
  auto *window = dialog ? qobject_cast<QQuickWindow *>(dialog->property("parentWindow").value<QWindow *>()) : nullptr;
  if (!impl || !list || !window) return;
  if (!impl->property(kFitted).toBool()) {
    impl->setProperty(kFitted, true);
    // Inside the window, kMargin from every edge.
    impl->setProperty("margins", kMargin);
    QPointer<QObject> guard(impl);
    auto refit = [guard, window] {
      if (guard) resize(guard, window);
    };
    QObject::connect(window, &QWindow::widthChanged, impl, refit);
    QObject::connect(window, &QWindow::heightChanged, impl, refit);
    QObject::connect(&ThemeProvider::shared(), &ThemeProvider::changed, impl, refit);
    if (auto *rows = list->property("contentItem").value<QQuickItem *>())
      QObject::connect(rows, &QQuickItem::childrenChanged, list, [list] { spanEveryRow(list); });
  }
  resize(impl, window);
  spanEveryRow(list);
}
