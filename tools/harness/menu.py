"""Works the viewer's menu as its user does: by reading the page, pointing and pressing."""

import itertools
import re
import time

import numpy as np

from harness import Failure
from harness.inputs import SIDES, Hand
from harness.reading import Sheet, Style

PAGE_PIXELS = (1024, 920)
CARD_LABEL_PIXELS = (768, 160)
RING_FRONT = np.array([0, 1.0, -0.85])

LABEL_STYLES = (Style("Bold", 36), Style("ExtraBold", 36))
# Title; lines; details and hint.
TEXT_STYLES = (Style("ExtraBold", 52), Style("Medium", 32), Style("Medium", 28))
DISABLED_INK = (0x82, 0x95, 0x8A)

KEY_DEBOUNCE_SECONDS = 0.65

# A page is painted on a thread, so after a press the old one stays up for a moment, over the new
# one's buttons. If it is still up after this long, the press is taken to have left it as it was.
REPAINT_SECONDS = 3

PRESSED = re.compile(r"Menu: button (\d+)")


class Menu:
    """A `pointer` is one of the headset's controllers or hands; by default `self.pointer`."""

    def __init__(self, viewer):
        self._viewer = viewer
        self._headset = viewer.headset
        self.pointer = viewer.headset.right
        self._sheet = self._sheet_upload = None
        self._pressed_upload, self._stale_until = None, 0
        self._key_ready = 0

    @property
    def page(self):
        """The page's quad in the last frame, or None."""
        return self._headset.frame.quad(*PAGE_PIXELS)

    def shows(self, text):
        """Whether a whole title, line, label, detail or hint can be read in the last frame."""
        return bool(self._find(text, LABEL_STYLES + TEXT_STYLES))

    def offers(self, label):
        """Whether the last frame shows an enabled button with that label."""
        return bool(self._button(label))

    def locate(self, label):
        """Where in the stage the last frame shows an enabled button with that label, or None."""
        button = self._button(label)
        return button and tuple(self.page.point(button.x, button.y))

    def await_text(self, text):
        self._headset.wait_until(lambda: self.shows(text), f'"{text}" on the menu')

    def point_at(self, label, pointer=None):
        """Waits for an enabled button, and aims at it for a frame. Returns the point aimed at."""
        target = self._headset.wait_until(lambda: self._settled() and self.locate(label),
                                          f'the button "{label}"')
        (pointer or self.pointer).point_at(target)
        self._headset.frames()
        return target

    def press(self, label, pointer=None):
        """Points at a button, presses and releases. Returns the id that the viewer logged."""
        pointer = pointer or self.pointer
        pointer.release()
        self.point_at(label, pointer)
        self.point_at(label, pointer)  # the menu may have been gliding until the ray met it
        mark = self._viewer.mark()
        self._expect_repaint()
        pointer.press()
        self._headset.frames()
        pointer.release()
        self._headset.frames()
        if not (lines := self._viewer.logged(PRESSED, mark)):
            raise Failure(f'the press on "{label}" worked no button')
        return int(PRESSED.search(lines[0])[1])

    def key(self, pointer=None):
        """Opens or closes the menu: by the left menu button, the right stick or the gesture."""
        pointer, headset = pointer or self.pointer, self._headset
        headset.seconds(max(self._key_ready - time.monotonic(), 0))
        self._expect_repaint()
        if isinstance(pointer, Hand):
            headset.left_hand.turn_palm(True)
            headset.left_hand.click()
            headset.left_hand.turn_palm(False)
        else:
            pointer.click("menu" if pointer is headset.left else "stick")
        self._key_ready = time.monotonic() + KEY_DEBOUNCE_SECONDS

    def open_a_card(self):
        """Sweeps the front of the ring, which turns by itself, and clicks a card that it meets."""
        headset, mark = self._headset, self._viewer.mark()
        sweep = itertools.cycle([0, 0.15, -0.15, 0.3, -0.3])

        def opened():
            if not headset.frame.quad(*CARD_LABEL_PIXELS):
                self.pointer.point_at(RING_FRONT + (next(sweep), 0, 0))
                return False
            self._expect_repaint()
            self.pointer.click()
            return self._viewer.logged("Lookfar: card for", mark)

        headset.wait_until(opened, "a card")

    def _expect_repaint(self):
        if self.page:
            self._pressed_upload = self.page.swapchain.uploads
        self._stale_until = time.monotonic() + REPAINT_SECONDS

    def _settled(self):
        return self.page and (self.page.swapchain.uploads != self._pressed_upload or
                              time.monotonic() > self._stale_until)

    def _button(self, label):
        seen = self._find(label, LABEL_STYLES)
        return seen if seen and seen.ink != DISABLED_INK else None

    def _find(self, text, styles):
        """Where the text is read on the page by both eyes. Each eye that the page is shown to
        sees its image whole; a text that only one eye can read fails."""
        if not (page := self.page):
            return None
        if page.swapchain.uploads != self._sheet_upload:
            self._sheet = Sheet(self._headset.image(page))
            self._sheet_upload = page.swapchain.uploads
        seen = next(filter(None, (self._sheet.find(text, style) for style in styles)), None)
        if seen and len(page.sides) < 2:
            raise Failure(f'"{text}" is shown to the {SIDES[page.sides[0]]} eye alone')
        return seen
