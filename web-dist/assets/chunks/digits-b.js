// Shared helper of the pages: Western digits written as Persian digits.
window.boruDigits = window.boruDigits || {
  toPersian(text) {
    return String(text).replace(/[0-9]/g, (d) => "۰۱۲۳۴۵۶۷۸۹"[Number(d)]);
  },
};
