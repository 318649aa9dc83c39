#pragma once

#include <QObject>

class QLabel;
class QPushButton;

// The connection state of the Orvo client (0 Disconnected, 1 Connecting,
// 2 Connected), shown on the panel's status label and connect button.
class ConnectStat : public QObject
{
    Q_OBJECT

public:
    explicit ConnectStat(QObject* parent = nullptr);

    void setup(QLabel* label, QPushButton* button);
    void setState(int s);
    int state() const { return m_state; }

public slots:
    void connectBClicked();

signals:
    void askConnect();
    void askDisconnect();

private:
    int m_state = 0;
    QLabel* m_label = nullptr;
    QPushButton* m_button = nullptr;
};
