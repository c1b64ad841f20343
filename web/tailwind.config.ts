import type { Config } from "tailwindcss";

// Colours are the stylesheet's custom properties (HSL components), so one set of
// utility classes serves the light, dark and sepia themes.
const themed = (name: string) => `hsl(var(--${name}) / <alpha-value>)`;

const statusFamily = (name: string) => ({
  DEFAULT: themed(name),
  foreground: themed(`${name}-foreground`),
  muted: themed(`${name}-muted`),
  "muted-foreground": themed(`${name}-muted-foreground`),
  border: themed(`${name}-border`),
});

export default {
  // Dark colours are for the screen alone: paper is printed light.
  darkMode: ["variant", "@media screen { &:is(.dark *) }"],
  content: ["./index.html", "./src/**/*.{ts,tsx}"],
  // "sepia" names a theme class on the document element, not the image
  // filter. The filter utility is switched off rather than the word blocked:
  // a blocked class is dropped from the stylesheet's own theme rules too.
  corePlugins: { sepia: false },
  theme: {
    extend: {
      colors: {
        background: themed("background"),
        foreground: themed("foreground"),
        border: themed("border"),
        input: themed("input"),
        ring: themed("ring"),
        card: {
          DEFAULT: themed("card"),
          foreground: themed("card-foreground"),
        },
        popover: {
          DEFAULT: themed("popover"),
          foreground: themed("popover-foreground"),
        },
        primary: {
          DEFAULT: themed("primary"),
          foreground: themed("primary-foreground"),
        },
        secondary: {
          DEFAULT: themed("secondary"),
          foreground: themed("secondary-foreground"),
        },
        muted: {
          DEFAULT: themed("muted"),
          foreground: themed("muted-foreground"),
        },
        accent: {
          DEFAULT: themed("accent"),
          foreground: themed("accent-foreground"),
        },
        destructive: {
          DEFAULT: themed("destructive"),
          foreground: themed("destructive-foreground"),
        },
        success: statusFamily("success"),
        warning: statusFamily("warning"),
        danger: statusFamily("danger"),
        info: statusFamily("info"),
      },
      borderRadius: {
        lg: "var(--radius)",
        md: "calc(var(--radius) - 2px)",
        sm: "calc(var(--radius) - 4px)",
      },
      boxShadow: {
        card: "var(--shadow-card)",
        raised: "var(--shadow-raised)",
        popover: "var(--shadow-popover)",
        overlay: "var(--shadow-overlay)",
      },
    },
  },
  plugins: [],
} satisfies Config;
