"""Pictures of the item and gold popups that no item of the story carries: the gold
popup shows the item icon 86 ("tiles/item_86.bmp") whatever the amount."""
from demo_img import Canvas, bmp24

GOLD_ICON = 86


def coins_icon():
    cv = Canvas(32, 32)
    for x, y in ((11, 20), (21, 20), (16, 12)):
        cv.disc(x, y, 7, (200, 150, 40), a=255)
        cv.disc(x, y, 5, (245, 205, 80), a=255)
    cv.outline((30, 24, 20))
    return cv


def write_popup_art(put):
    put("tiles/item_%d.bmp" % GOLD_ICON, bmp24(coins_icon()))
