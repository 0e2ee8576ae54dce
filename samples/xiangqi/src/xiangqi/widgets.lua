-- The few widget shapes the game's scenes share: texts in the CJK font, and
-- buttons drawn by tools/make_art.py that call back when clicked.

local widgets = {}

widgets.FONT = "WenQuanYi Micro Hei"
widgets.PALE = { r = 245, g = 222, b = 179, a = 255 }

function widgets.text(string, size, colour)
    local text = ccui.Text:create(string, widgets.FONT, size)
    text:setTextColor(colour or widgets.PALE)
    return text
end

-- A button with `title` that calls `onClick(button)`.
function widgets.button(title, onClick)
    local button = ccui.Button:create("panel_button.png", "panel_button_pressed.png")
    button:setTitleFontName(widgets.FONT)
    button:setTitleFontSize(22)
    button:setTitleColor({ r = 255, g = 248, b = 230 })
    button:setTitleText(title)
    button:addClickEventListener(function() onClick(button) end)
    return button
end

function widgets.soundTitle(on) return on and "声音：开" or "声音：关" end
function widgets.levelTitle(level) return "等级 " .. level end

return widgets
