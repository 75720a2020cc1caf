#!/usr/bin/python3
"""A Qt 5 window that logs, one line each on standard output, the pointer
buttons, motion, wheel and keys it receives, in root coordinates.

Arguments: X Y WIDTH HEIGHT."""
import sys

from PyQt5.QtCore import Qt, QTimer
from PyQt5.QtWidgets import QApplication, QWidget

x, y, width, height = (int(v) for v in sys.argv[1:5])
BUTTONS = {Qt.LeftButton: 1, Qt.MiddleButton: 2, Qt.RightButton: 3}
KEYS = {Qt.Key_Space: "space", Qt.Key_Escape: "Escape", Qt.Key_Left: "Left", Qt.Key_Right: "Right",
        Qt.Key_Up: "Up", Qt.Key_Down: "Down"}


def log(line):
    print(line, flush=True)


class Logger(QWidget):
    def mousePressEvent(self, e):
        log("press %d %d %d" % (BUTTONS.get(e.button(), 0), e.globalX(), e.globalY()))

    def mouseReleaseEvent(self, e):
        log("release %d %d %d" % (BUTTONS.get(e.button(), 0), e.globalX(), e.globalY()))

    def mouseMoveEvent(self, e):
        log("motion %d %d" % (e.globalX(), e.globalY()))

    def wheelEvent(self, e):
        d = e.angleDelta()
        if d.y():
            log("scroll %s" % ("up" if d.y() > 0 else "down"))
        elif d.x():
            log("scroll %s" % ("left" if d.x() > 0 else "right"))

    def keyPressEvent(self, e):
        if not e.isAutoRepeat():
            log("key-press %s" % KEYS.get(e.key(), str(e.key())))

    def keyReleaseEvent(self, e):
        if not e.isAutoRepeat():
            log("key-release %s" % KEYS.get(e.key(), str(e.key())))


app = QApplication(sys.argv[:1])
w = Logger()
w.setWindowTitle("vistrel-qt-input-log")
w.setWindowFlags(Qt.FramelessWindowHint)
w.setMouseTracking(True)
w.setGeometry(x, y, width, height)
w.show()
w.activateWindow()
w.setFocus()


def announce():
    origin = w.mapToGlobal(w.rect().topLeft())
    log("ready %d %d %d %d %d" % (int(w.winId()), origin.x(), origin.y(), w.width(), w.height()))


QTimer.singleShot(400, announce)
app.exec_()
