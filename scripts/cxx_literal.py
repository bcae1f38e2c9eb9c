"""C++ literals for the generated golden tables."""


def u16(s):
    """A std::u16string literal (u"..."s) holding `s` exactly, NULs included."""
    out = []
    for ch in s:
        cp = ord(ch)
        if ch in '"\\?':
            out.append('\\' + ch)
        elif 0x20 <= cp < 0x7F:
            out.append(ch)
        elif cp < 0xA0:
            out.append('\\%03o' % cp)  # always three digits: no clash with a following digit
        elif cp < 0x10000:
            out.append('\\u%04X' % cp)
        else:
            out.append('\\U%08X' % cp)
    return 'u"' + ''.join(out) + '"s'
