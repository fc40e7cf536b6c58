#pragma once

// The dialogs opened from the command table.
enum class DialogId {
    Hyperlink, MailLink, Anchor,
    Image, Video, BackgroundSound, Flash, StylesheetLink,
    Script, Date, TableCaption, Label,
    TextField, Button, Form, Select,
    About, EditorBackground,
};
