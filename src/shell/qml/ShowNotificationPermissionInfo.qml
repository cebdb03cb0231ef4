import QtQuick

// Notifications are not offered on this desktop, so there is no permission to explain.
Item {
    implicitWidth: 0
    implicitHeight: 0
}
