// The space a screen reader needs between two words that the layout sets
// apart (flex items, a badge after a label) but that have no space of their
// own: without it they are read as one ("Files4"). It takes no room on screen;
// a no-break space, because the layout would drop an ordinary one.
export function WordSpace() {
  return <span className="sr-only">{"\u00a0"}</span>;
}
