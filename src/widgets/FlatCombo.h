#pragma once

#include <QColor>
#include <QRect>
#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;

namespace widgets {

class FlatList;

// A flat drop-down list. The list box Combo1 (choose only, no typing) lies in the borderless
// frame Picture1 at negative offsets, so the frame cuts off the box's own border, and the grey
// arrow block PicDesce covers the box's arrow button. Combo1 is found by that object name.
//
// The window's own enabled state and font serve as Enabled and Font: Combo1 follows Enabled
// and keeps its own font. Calls the list cannot honour (an index below -1 or outside the list,
// a text that is no item) change nothing and write one error-log line.
class FlatCombo : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QColor BackColor READ BackColor WRITE setBackColor)
    Q_PROPERTY(QColor ForeColor READ ForeColor WRITE setForeColor)
    Q_PROPERTY(QString ListaPtoVirgula READ ListaPtoVirgula WRITE setListaPtoVirgula)
    Q_PROPERTY(QString Text READ Text WRITE setText)
    Q_PROPERTY(int ListIndex READ ListIndex WRITE setListIndex)
    Q_PROPERTY(int ListCount READ ListCount)
    Q_PROPERTY(int BackStyle READ BackStyle WRITE setBackStyle)
    Q_PROPERTY(int BorderStyle READ BorderStyle WRITE setBorderStyle)

public:
    // Gets the character typed into the list before the list sees it; setting keyAscii
    // changes the character, 0 drops it.
    using KeyPressHandler = std::function<void(int &keyAscii)>;

    // Stored only: nothing is painted with them.
    QColor BackColor() const { return m_backColor; }
    void setBackColor(const QColor &colour) { m_backColor = colour; }
    QColor ForeColor() const { return m_foreColor; }
    void setForeColor(const QColor &colour) { m_foreColor = colour; }
    int BackStyle() const { return m_backStyle; }
    void setBackStyle(int style) { m_backStyle = style; }
    int BorderStyle() const { return m_borderStyle; }
    void setBorderStyle(int style) { m_borderStyle = style; }

    // The items as one text separated by ";". A set refills the list, unless it is empty.
    QString ListaPtoVirgula() const { return m_listaPtoVirgula; }
    void setListaPtoVirgula(const QString &items);

    QString Text() const;
    void setText(const QString &text); // selects the item of that text
    int ListIndex() const;             // -1: nothing selected
    void setListIndex(int index);      // an index past the end selects the last item
    int ListCount() const;
    QString List(int index) const;
    int ItemData(int index) const;
    void setItemData(int index, int value);

    void AddItem(const QString &item);
    void AddItemEmBlocoPtoVirgula(const QString &items); // appends; the selection stays
    void Clear();

    void setKeyPressHandler(KeyPressHandler handler);

signals:
    // A pick of the user or a set of the selection by code (and, in ComboFlat14, a scroll of
    // the open list).
    void Click();

protected:
    // How the two controls differ. Places and sizes in twips: the frame relative to the
    // control, the list and the arrow block relative to the frame.
    struct Look
    {
        const char *name; // for the error log
        QSize control;
        QRect frame;
        QRect list;
        QRect arrow;
        qreal listPoints;
        int arrowPictureHeight; // pixels
        bool frameInWindowColour;
        int frameNarrowing;    // how much narrower than the control the frame is laid out
        int heightAfterLayout; // the control's height once its width has changed
    };

    FlatCombo(const Look &look, QWidget *parent);

    QComboBox *combo1() const;
    // False (with an error-log line) when index names no item.
    bool isItem(int index, const char *property) const;
    void logRefusal(const char *property, int number, const QString &description) const;

    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void CarregaListaPtoVirgula();
    void appendItems(const QStringList &items);
    void openList();

    Look m_look;
    FlatList *m_combo1;
    QWidget *m_picture1;
    QLabel *m_picDesce;
    QColor m_backColor = Qt::black;
    QColor m_foreColor = Qt::black;
    int m_backStyle = 0;
    int m_borderStyle = 0;
    QString m_listaPtoVirgula;
    int m_laidOutWidth = 0;
};

// The 8-point list of the check-in settings dialog.
class ComboFlat : public FlatCombo
{
    Q_OBJECT
public:
    explicit ComboFlat(QWidget *parent = nullptr);

    void setList(int index, const QString &text);
};

// The 14-point list of the enrolment code dialog, always 450 twips high.
class ComboFlat14 : public FlatCombo
{
    Q_OBJECT
public:
    explicit ComboFlat14(QWidget *parent = nullptr);

    // Renames the selected item; with nothing selected it does nothing.
    void TrocaTextoAtual(const QString &novoTexto);
};

} // namespace widgets
