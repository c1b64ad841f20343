// Texts of the local services quoted in the page's error messages, cut to a
// bounded length as the program cuts them: a server may say a great deal.
export const MAX_QUOTED_BYTES = 2048;

// The text unchanged when its UTF-8 form fits MAX_QUOTED_BYTES; otherwise its
// longest prefix within that bound that ends on a character boundary,
// followed by "… [N more bytes]".
export function quotedExcerpt(text: string): string {
  const bytes = new TextEncoder().encode(text);
  if (bytes.length <= MAX_QUOTED_BYTES) return text;
  let end = MAX_QUOTED_BYTES;
  while (end > 0 && (bytes[end] & 0xc0) === 0x80) end -= 1;
  const kept = new TextDecoder().decode(bytes.subarray(0, end));
  return `${kept}… [${bytes.length - end} more bytes]`;
}
