#!/usr/bin/python3
"""The grid form (form_layout.py) in Qt 5: it reports its fields when
shown and the caret whenever it moves."""
import os
import sys

from PyQt5.QtCore import QPoint, Qt, QTimer
from PyQt5.QtGui import QColor, QPainter
from PyQt5.QtWidgets import QApplication, QLineEdit, QWidget

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import form_layout  # noqa: E402


class GridForm(QWidget):
    def paintEvent(self, _event):
        painter = QPainter(self)
        for x, y, (red, green, blue) in form_layout.grid_cells():
            painter.fillRect(x, y, form_layout.CELL, form_layout.CELL, QColor(red, green, blue))


def frame_of(widget):
    origin = widget.mapToGlobal(QPoint(0, 0))
    return (origin.x(), origin.y(), widget.width(), widget.height())


def report_caret(field):
    caret = field.inputMethodQuery(Qt.ImCursorRectangle)
    top_left = field.mapToGlobal(caret.topLeft())
    form_layout.report_caret(top_left.x(), top_left.y(), caret.height())


app = QApplication(sys.argv[:1])
form = GridForm()
form.setWindowTitle("Grid form")
form.setFixedSize(form_layout.WIDTH, form_layout.HEIGHT)
form.move(60, 60)
fields = []
for index, (x, y, width) in enumerate(form_layout.FIELDS):
    field = QLineEdit(form)
    field.setAccessibleName("Field %d" % index)
    field.setGeometry(x, y, width, field.sizeHint().height())
    field.cursorPositionChanged.connect(lambda _old, _new, f=field: report_caret(f))
    fields.append(field)
form.show()
form.activateWindow()
fields[0].setFocus()


def announce():
    form_layout.announce(frame_of(form)[:2], [frame_of(field) for field in fields])


QTimer.singleShot(400, announce)
app.exec_()
