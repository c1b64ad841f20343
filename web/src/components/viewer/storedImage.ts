// A stored picture as an <img> shows it: the file is asked for with the
// program's proof of access, which an image address cannot carry, and held
// as a blob for as long as it is shown.
import { useEffect, useState } from "react";
import { fetchFile } from "../../core/bridge/commands";

export type StoredImage =
  | { state: "loading" }
  | { state: "shown"; address: string }
  | { state: "failed" };

// `src`: the file's address, or null when no picture is to be shown.
export function useStoredImage(src: string | null): StoredImage {
  const [image, setImage] = useState<StoredImage>({ state: "loading" });
  useEffect(() => {
    if (src === null) return;
    let current = true;
    let address: string | null = null;
    setImage({ state: "loading" });
    fetchFile(src)
      .then((response) => {
        if (!response.ok) throw new Error(`HTTP ${response.status}`);
        return response.blob();
      })
      .then(
        (blob) => {
          if (!current) return;
          address = URL.createObjectURL(blob);
          setImage({ state: "shown", address });
        },
        () => current && setImage({ state: "failed" }),
      );
    return () => {
      current = false;
      if (address !== null) URL.revokeObjectURL(address);
    };
  }, [src]);
  return image;
}
