import QtQuick
import Velisto.Shell
import Velisto.Reading

// A wrapping row of one button for each page from 1 to the page count: no
// gaps, no dialog, no shuffle button.
Item {
    id: root
    objectName: "basicPagination"

    property int pageCount: 0
    property int currentPage: 1
    signal pageTapped(int page)

    implicitHeight: row.implicitHeight + 20

    Flow {
        id: row
        x: 20
        width: Math.max(0, root.width - 40)
        Repeater {
            model: root.pageCount
            delegate: PaginationButton {
                required property int index
                pageNumber: index + 1
                currentPage: root.currentPage
                maxPage: root.pageCount
                onPageTapped: (page) => root.pageTapped(page)
            }
        }
    }
}
