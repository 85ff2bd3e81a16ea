/*
 * Tracks the panel text across both layouts. Entering vertical saves the horizontal text and shows
 * a vertical rendering of it. Leaving vertical restores the saved text. Edits are ignored while
 * the field is vertical.
 */
#include "graphics/picturetextfield.h"

#include "graphics/textraster.h"

namespace cdesk::graphics {

PictureTextField::PictureTextField(QString text)
    : m_shown(std::move(text))
    , m_savedHorizontal(m_shown) {}

void PictureTextField::edit(const QString& text) {
    if (m_vertical)
        return;
    m_shown = text;
}

void PictureTextField::setVertical(bool vertical) {
    if (vertical == m_vertical)
        return;
    if (vertical) {
        m_savedHorizontal = m_shown;
        m_shown = makeVerticalText(textLines(m_shown));
    } else {
        m_shown = m_savedHorizontal;
    }
    m_vertical = vertical;
}

void PictureTextField::panelOpened() {
    if (!m_vertical)
        m_savedHorizontal = m_shown;
}

} // namespace cdesk::graphics
