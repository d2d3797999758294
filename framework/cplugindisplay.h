#pragma once
// cPluginDisplay: a framed value display of a plug-in: a seven-segment
// number with an optional unit, a bar with the percentage of the range, and
// the range's minimum and maximum. A derived display replaces the number
// formatting; the display can switch to alarm colours and back.

#include <QColor>
#include <QFrame>
#include <QPalette>
#include <QString>

class QComboBox;
class QHBoxLayout;
class QLCDNumber;
class QLabel;
class QVBoxLayout;

class cPluginDisplay : public QFrame {
    Q_OBJECT

  public:
    cPluginDisplay(QWidget* parent, QColor valueColor, QColor barColor);
    ~cPluginDisplay() override;

    virtual unsigned char digitCount(float value);
    virtual QString valueText(float value);

    void mkDisplay(QWidget* parent, const QColor& valueColor, const QColor& barColor);
    void setValue(double value, float min, float max, const QString& unit);
    void setAlarm(bool on);
    void setColors(const QColor& valueColor, const QColor& barColor);

    QVBoxLayout* dispValLayout = nullptr;
    QHBoxLayout* LCDlayOut = nullptr;
    QLCDNumber* value = nullptr;
    QComboBox* unit = nullptr;
    QHBoxLayout* minMaxLayOut = nullptr;
    QLabel* minLabel = nullptr;
    QLabel* maxLabel = nullptr;
    QHBoxLayout* hl = nullptr;
    QHBoxLayout* hl_prgrss = nullptr;
    QFrame* barBox = nullptr;
    QFrame* bar = nullptr;
    QFrame* barFiller = nullptr;
    QLabel* percentLabel = nullptr;
    QLabel* unitLabel = nullptr;
    QPalette valuePalette;
    QPalette barPalette;
    QPalette framePalette;
};
