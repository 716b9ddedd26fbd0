-- Turns the pages of docs/ into man page text: a link to another page keeps only its
-- words (the reader of a man page has no other page to follow), and pictures, which a
-- terminal cannot show, are left out.
function Link(link)
  if link.target:match("%.md$") then
    return link.content
  end
end

function Image(image)
  return {}
end
