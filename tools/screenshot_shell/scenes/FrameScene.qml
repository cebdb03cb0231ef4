import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velisto.Shell

// One page frame as the pages use it: the standard app bar with a Bengali
// title and two actions, a body of texts in several styles, the palette's
// named colours and the shared busy indicator. Until the theme and the site
// state are loaded the frame shows its splash.
ApplicationWindow {
    id: window
    width: 900
    height: 700
    visible: true
    color: ThemeProvider.palette.background
    Material.theme: ThemeProvider.palette.isDark ? Material.Dark : Material.Light
    Material.accent: ThemeProvider.palette.accent
    font.pixelSize: 14 * ThemeProvider.appZoomRatio

    LoadingScaffold {
        objectName: "scaffold"
        anchors.fill: parent
        title: "শিক্ষা ও সংস্কৃতি"
        actions: Component {
            Row {
                BtnSettings {}
            }
        }
        body: Component {
            Flickable {
                id: flick
                contentHeight: column.implicitHeight + 40
                clip: true

                ColumnLayout {
                    id: column
                    x: 24
                    y: 20
                    width: flick.width - 48
                    spacing: 10

                    VText {
                        Layout.fillWidth: true
                        styleKey: "h1"
                        text: "অন্তরের কর্মফল ও ক্ষমার শিক্ষা"
                    }
                    VText {
                        Layout.fillWidth: true
                        styleKey: "h4"
                        text: "সন্ধ্যার আলোয় রাষ্ট্র, স্বপ্ন ও বিজ্ঞান"
                    }
                    VText {
                        Layout.fillWidth: true
                        styleKey: "p"
                        lineHeight: 1.4
                        text: "ক্ষমা মানুষের শ্রেষ্ঠ গুণ। অন্তরের পরিশুদ্ধি আর সৎ কর্মই প্রকৃত সাফল্য। "
                              + "বইটি পড়ুন, অডিও শুনুন, আর নিজের জ্ঞান উজ্জ্বল করুন — প্রতিদিন একটু একটু করে।"
                    }
                    VText {
                        Layout.fillWidth: true
                        styleKey: "p2"
                        useSelectableText: true
                        text: "দ্বন্দ্ব, সম্প্রদায়, স্ত্রী, শৃঙ্খলা, বাড়ি, নয়ন — selectable p2, Latin mixed in 123 ১২৩"
                    }
                    VText {
                        Layout.fillWidth: true
                        styleKey: "p3"
                        color: ThemeProvider.palette.link
                        text: "লিংকের রঙে p3: আরও পড়ুন"
                    }
                    VText {
                        Layout.fillWidth: true
                        styleKey: "p4"
                        text: "p4: প্রকাশিত ১২ জানুয়ারি ২০২৫"
                    }
                    IconLabelRow {
                        icon: "schedule"
                        label: "৫ মিনিটে পড়ুন"
                        styleKey: "p3"
                    }

                    Flow {
                        Layout.fillWidth: true
                        spacing: 8
                        Repeater {
                            model: ["accent", "link", "hoverCard", "border", "shadow", "shadow2", "danger"]
                            Rectangle {
                                id: swatch
                                required property string modelData
                                width: 112
                                height: 44
                                radius: 4
                                color: ThemeProvider.palette[swatch.modelData]
                                border.color: ThemeProvider.palette.text
                                border.width: 1
                                VText {
                                    anchors.centerIn: parent
                                    styleKey: "p4"
                                    color: swatch.modelData === "accent" ? ThemeProvider.palette.onAccent
                                                                  : ThemeProvider.palette.text
                                    text: swatch.modelData
                                }
                            }
                        }
                    }

                    // An article paragraph drawn with the article stylesheet.
                    TextEdit {
                        Layout.fillWidth: true
                        readOnly: true
                        textFormat: TextEdit.RichText
                        wrapMode: TextEdit.Wrap
                        text: "<style>" + ThemeProvider.htmlCss + "</style><body><p>নিবন্ধের অনুচ্ছেদ: "
                              + "প্রবন্ধের মূল লেখা এই আকারে, জুমের সাথে বড় হয়। <a href='https://x.example'>লিংক</a></p></body>"
                    }
                    Divider { Layout.fillWidth: true }
                    RowLayout {
                        spacing: 16
                        ImageErr { side: 80 }
                        ImagePlaceholder { Layout.preferredWidth: 140; Layout.preferredHeight: 80; borderRadius: 10 }
                        IconLabelWrap { icon: "link"; iconRotateAngle: StaticWidget.shortLinkIconAngleRadians; textStr: "12345" }
                        IconLabelRow { Layout.preferredWidth: 200; icon: "timer"; label: "মাঝখানে"; mainAlign: Qt.AlignHCenter }
                    }

                    LoadingCenter {
                        objectName: "loadingCenter"
                        Layout.fillWidth: true
                    }

                    SiteFooter {
                        Layout.fillWidth: true
                    }
                }
            }
        }
    }

    ToastOverlay {
        anchors.fill: parent
    }
}
