// Contrast of text on a background as WCAG 2 measures it: from 1 (same
// colour) to 21 (black on white). Colours are "#rrggbb" or the stylesheet's
// bare HSL components, "220 9% 43%".

type Rgb = [number, number, number];

function fromHex(hex: string): Rgb {
  const digits = hex.replace(/^#/, "");
  if (!/^[0-9a-f]{6}$/i.test(digits)) throw new Error(`not a colour: ${hex}`);
  return [0, 2, 4].map(
    (at) => parseInt(digits.slice(at, at + 2), 16) / 255,
  ) as Rgb;
}

function fromHsl(components: string): Rgb {
  const match = /^([\d.]+)\s+([\d.]+)%\s+([\d.]+)%$/.exec(components.trim());
  if (!match) throw new Error(`not a colour: ${components}`);
  const [h, s, l] = [
    Number(match[1]),
    Number(match[2]) / 100,
    Number(match[3]) / 100,
  ];
  const chroma = s * Math.min(l, 1 - l);
  const channel = (n: number) => {
    const k = (n + h / 30) % 12;
    return l - chroma * Math.max(-1, Math.min(k - 3, 9 - k, 1));
  };
  return [channel(0), channel(8), channel(4)];
}

function luminance(colour: string): number {
  const rgb = colour.trim().startsWith("#") ? fromHex(colour) : fromHsl(colour);
  const [r, g, b] = rgb.map((c) =>
    c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4,
  ) as Rgb;
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

export function contrastRatio(text: string, background: string): number {
  const [light, dark] = [luminance(text), luminance(background)].sort(
    (a, b) => b - a,
  ) as [number, number];
  return (light + 0.05) / (dark + 0.05);
}
