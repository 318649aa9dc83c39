/*
 * Shows a connection's state on a label and a button, and turns clicks on that button into
 * requests. It connects nothing itself: a click only emits a signal, and label and button change
 * when setState() is called with the outcome.
 */
#include "connectstat.h"

#include <QLabel>
#include <QPushButton>

ConnectStat::ConnectStat(QObject* parent)
    : QObject(parent)
{
}

void ConnectStat::setup(QLabel* label, QPushButton* button)
{
    m_label = label;
    m_button = button;
    // Call setup() once for a button, as a second call would connect it again and double each
    // request.
    if (m_button)
        connect(m_button, &QPushButton::clicked, this, &ConnectStat::connectBClicked);
}

void ConnectStat::setState(int s)
{
    m_state = s;

    QString labelText;
    QString labelStyle;
    QString buttonText;
    QString buttonStyle;
    switch (s) {
    case 0:
        labelText = tr("Disconnected");
        labelStyle = QStringLiteral("background-color: rgb(176, 192, 192);");
        buttonText = tr("Connect");
        buttonStyle = QStringLiteral("background-color: rgb(96, 255, 181);");
        break;
    case 1:
        labelText = tr("Connecting");
        labelStyle = QStringLiteral("background-color: rgb(255, 243, 162);");
        buttonText = tr("Connecting");
        buttonStyle = QStringLiteral("background-color: rgb(240, 240, 240);");
        break;
    case 2:
        labelText = tr("Connected");
        labelStyle = QStringLiteral("background-color: rgb(211, 255, 241);");
        buttonText = tr("Disconnect");
        buttonStyle = QStringLiteral("background-color: rgb(255, 255, 128);");
        break;
    default:
        // Any other number leaves the label and button as they were.
        return;
    }

    if (m_label) {
        m_label->setText(labelText);
        m_label->setStyleSheet(labelStyle);
    }
    if (m_button) {
        m_button->setText(buttonText);
        m_button->setStyleSheet(buttonStyle);
    }
}

void ConnectStat::connectBClicked()
{
    // State 1 also asks to disconnect, so a click while connecting asks to give the attempt up.
    if (m_state != 0)
        emit askDisconnect();
    else
        emit askConnect();
}
