#!/usr/bin/python3
"""The reference terminal of the screen comparison: Debian's python3-pyte, 80x24, fed each byte
stream of the input file (one hex-encoded stream a line), printing each screen's 24 rows
(hex-encoded, trailing blanks cut, one line each).

pyte is adapted where the service's screen departs from it by choice (README): a line feed also
returns (newline mode), the cursor starts on the bottom row, a line feed below the scroll region
moves on down, ESC[r resets the region, the alternate screen shows, ESC[2K returns to the row's
start, and text right after a move back to the row's first character writes the row anew; its
HPA is ESC[n`, rows move where inserted or deleted rows were never drawn on, and what inserting
pushes past the margin goes.
"""
import sys

import pyte
from pyte import modes
from wcwidth import wcwidth


class Reference(pyte.Screen):
    def __init__(self):
        super().__init__(80, 24)
        self.set_mode(modes.LNM)
        self.cursor.y = self.lines - 1
        self.main = None
        self.rewrites = False

    def index(self):
        _, bottom = self.margins or (0, self.lines - 1)
        if self.cursor.y > bottom:
            self.cursor.y = min(self.cursor.y + 1, self.lines - 1)
        else:
            super().index()

    def set_margins(self, top=None, bottom=None):
        if not top and not bottom:
            self.margins = None
            self.cursor_position()
        else:
            super().set_margins(top or 1, bottom or self.lines)

    def alternate(self, enter, private):
        if private and {6, 47, 1047, 1049} & set(enter[0]):
            self.rewrites = False
        if private and 1049 in enter[0] and (self.main is None) == enter[1]:
            if enter[1]:
                self.main = ({y: dict(self.buffer[y]) for y in range(self.lines)}, self.cursor.x, self.cursor.y)
                self.buffer.clear()
            else:
                rows, self.cursor.x, self.cursor.y = self.main
                self.buffer.clear()
                for y, row in rows.items():
                    self.buffer[y].update(row)
                self.main = None

    def set_mode(self, *modes_, **kwargs):
        self.alternate((modes_, True), kwargs.get("private"))
        super().set_mode(*modes_, **kwargs)

    def reset_mode(self, *modes_, **kwargs):
        self.alternate((modes_, False), kwargs.get("private"))
        super().reset_mode(*modes_, **kwargs)

    # pyte leaves a row in place where the row to move into it was never drawn on.
    def insert_lines(self, count=None):
        self.move_rows(count or 1)

    def delete_lines(self, count=None):
        self.move_rows(-(count or 1))

    def move_rows(self, by):
        top, bottom = self.margins or (0, self.lines - 1)
        if top <= self.cursor.y <= bottom:
            rows = [dict(self.buffer[y]) for y in range(self.cursor.y, bottom + 1)]
            blank = [{} for _ in range(min(abs(by), len(rows)))]
            rows = (blank + rows)[:len(rows)] if by > 0 else (rows + blank)[len(blank):]
            for y, row in zip(range(self.cursor.y, bottom + 1), rows):
                self.buffer.pop(y, None)
                self.buffer[y].update(row)
            self.carriage_return()

    # pyte keeps what inserting pushes past the margin, and deleting brings it back.
    def insert_characters(self, count=None):
        pyte.Screen.insert_characters(self, count)
        self.buffer[self.cursor.y].pop(self.columns, None)

    def erase_in_line(self, how=0, private=False):
        super().erase_in_line(how, private)
        if how == 2:
            self.cursor.x = 0

    def cursor_back(self, count=None):
        pyte.Screen.cursor_back(self, count)
        row = self.buffer[self.cursor.y]
        text = [x for x in range(self.columns) if row[x].data not in (" ", "")]
        self.rewrites = not text or self.cursor.x <= text[0]

    def draw(self, data):
        for char in data:
            if self.rewrites:
                self.rewrites = False
                super().erase_in_line(0)
            super().draw(char)



def ending_the_rewrite(name):
    method = getattr(Reference, name)

    def call(self, *args, **kwargs):
        self.rewrites = False
        return method(self, *args, **kwargs)
    return call


# Whatever the stream does but text, moves back and what draws nothing ends a rewrite.
for handlers in (pyte.Stream.basic, pyte.Stream.escape, pyte.Stream.sharp, pyte.Stream.csi):
    for handler in set(handlers.values()) - {"draw", "backspace", "cursor_back", "bell", "set_mode", "reset_mode",
                                             "select_graphic_rendition", "report_device_status",
                                             "report_device_attributes", "shift_in", "shift_out"}:
        setattr(Reference, handler, ending_the_rewrite(handler))


def as_text(data):
    # Bytes that begin no UTF-8 character stand for themselves (0x9b is the 8-bit CSI).
    return data.decode("utf-8", errors="surrogateescape").translate(
        {0xDC00 + b: b for b in range(0x80, 0x100)})


class ReferenceStream(pyte.Stream):
    # ECMA-48's HPA is ESC[n`, where pyte has a quote.
    csi = dict(pyte.Stream.csi, **{"`": "cursor_to_column"})


def shown_row(screen, y):
    # As pyte's display, but a wide character's second column left alone shows nothing.
    row, text, x = screen.buffer[y], "", 0
    while x < screen.columns:
        text += row[x].data
        x += 2 if row[x].data and wcwidth(row[x].data[0]) == 2 else 1
    return text


def main():
    with open(sys.argv[1]) as streams, open(sys.argv[2], "w") as shown:
        for line in streams:
            screen = Reference()
            ReferenceStream(screen).feed(as_text(bytes.fromhex(line.strip())))
            for y in range(screen.lines):
                shown.write(shown_row(screen, y).rstrip(" ").encode("utf-8").hex() + "\n")


if __name__ == "__main__":
    main()
