#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

class QStyleOptionMenuItem;

namespace kalbex {

// A context menu drawn inside its parent rather than as a popup window of its own: for a view that
// a surface of another client shows, above which no window of Qt's can be placed. Drawn by the
// style as a menu, with the menu's palette and font. Whoever routes the input gives it every
// pointer event and key while it is open. Main thread only.
class InlineMenu : public QWidget {
  public:
    explicit InlineMenu(QWidget* parent);

    // Empties the menu and closes it.
    void clear();
    void addAction(const QString& text, std::function<void()> triggered);
    void addSeparator();

    // Opens with its corner at `at` (in the parent), moved so that it stays inside the parent.
    void popup(QPoint at);
    // Closes without triggering anything.
    void dismiss();
    bool isOpen() const { return !isHidden(); }

    // The items' texts, "---" for a separator.
    QStringList items() const;
    // The highlighted item, -1 for none.
    int highlighted() const { return highlighted_; }

    // Told (in the parent's coordinates) whenever the menu shows, changes or goes, for a host that
    // paints it without a window.
    void setRepaintHook(std::function<void(const QRegion&)> hook) { repaintHook_ = std::move(hook); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    struct Item {
        QString text;  // empty for a separator
        std::function<void()> triggered;
        QRect rect;  // in the menu's body
    };

    void layoutItems();
    QRect body() const;
    int itemAt(QPointF position) const;
    void setHighlighted(int index);
    void step(int direction);
    void trigger(int index);
    void changed(const QRegion& region);
    void initItemOption(QStyleOptionMenuItem& option, const Item& item, bool highlighted) const;

    std::vector<Item> items_;
    int highlighted_ = -1;
    bool pressedInside_ = false;
    std::function<void(const QRegion&)> repaintHook_;
};

}  // namespace kalbex
