-- Turns a page of docs/ into a man page (cmake/Install.cmake runs it with pandoc).
--
-- A command's page ("# quarnc compile", a sentence that says what it does, its usage in a
-- fenced block, then "##" sections) becomes quarnc-compile(1): NAME from the title and
-- the sentence, SYNOPSIS from the block, and its sections one level up. A page that has
-- its own NAME section (docs/quarnc.md, docs/quarn.md) keeps its shape. Sections are
-- titled in capitals, as man pages are.
--
-- Links: to a page that is a man page itself, its reference (quarnc-info(1)); to a page
-- the package installs as it is (the metadata "installed", each a file name under the
-- metadata "docdir"), its words and the installed path, since a reader of a man page has
-- no link to follow; to any other page or a section of this one, their words. Pictures,
-- which a terminal cannot show, are left out.

local docdir = nil
local installed = {}

local function read_metadata(meta)
  if meta.docdir then
    docdir = pandoc.utils.stringify(meta.docdir)
  end
  local names = meta.installed
  if names then
    if type(names) ~= "table" or names.t == "MetaInlines" or names.t == "MetaString" then
      names = { names }
    end
    for _, name in ipairs(names) do
      installed[pandoc.utils.stringify(name)] = true
    end
  end
end

-- The man page of a page of docs/, or nil when it has none.
local function man_page_of(file)
  return file:match("^(quarnc%-%a+)%.md$") or file:match("^(quarnc?)%.md$")
end

local function reference(name)
  return { pandoc.Strong({ pandoc.Str(name) }), pandoc.Str("(1)") }
end

local function link(element)
  local file = element.target:match("^([^#]+%.md)#") or element.target:match("^([^#]+%.md)$")
  if not file then
    return element.content
  end
  local page = man_page_of(file)
  if page then
    -- "[quarnc info](quarnc-info.md)" is the reference alone; other words keep it after them.
    local words = pandoc.utils.stringify(element.content)
    if words == page or words == page:gsub("%-", " ") then
      return reference(page)
    end
    local inlines = element.content
    inlines:insert(pandoc.Space())
    inlines:insert(pandoc.Str("("))
    inlines:extend(reference(page))
    inlines:insert(pandoc.Str(")"))
    return inlines
  end
  if installed[file] then
    if not docdir then
      error("ManPage.lua: the metadata docdir names no folder for " .. file)
    end
    local inlines = element.content
    inlines:insert(pandoc.Space())
    inlines:insert(pandoc.Str("(" .. docdir .. "/" .. file .. ")"))
    return inlines
  end
  return element.content
end

local function capitals(header)
  if header.level == 1 then
    return pandoc.Header(1, pandoc.utils.stringify(header.content):upper(), header.attr)
  end
end

-- A command's page: "# quarnc compile", its sentence, its usage, then its sections.
local function command_page(doc)
  local blocks = doc.blocks
  local title = blocks[1]
  if not (title and title.t == "Header" and title.level == 1) then
    return nil
  end
  local command = pandoc.utils.stringify(title.content)
  if not command:match("^quarnc %a+$") then
    return nil
  end
  local summary, usage = blocks[2], blocks[3]
  if not (summary and summary.t == "Para" and usage and usage.t == "CodeBlock") then
    error("ManPage.lua: the page of " .. command ..
      " must open with a sentence and its usage in a fenced block")
  end
  -- "quarnc-info - describes a compiled map ...", as whatis and apropos read it.
  local name = command:gsub(" ", "-")
  local sentence = summary.content
  local first, last = sentence[1], sentence[#sentence]
  if first.t == "Str" then
    first.text = first.text:sub(1, 1):lower() .. first.text:sub(2)
  end
  if last.t == "Str" then
    last.text = last.text:gsub("%.$", "")
  end
  local line = pandoc.List({ pandoc.Str(name), pandoc.Space(), pandoc.Str("-"), pandoc.Space() })
  line:extend(sentence)
  local page = pandoc.List({
    pandoc.Header(1, "NAME"),
    pandoc.Para(line),
    pandoc.Header(1, "SYNOPSIS"),
    usage,
  })
  for i = 4, #blocks do
    local block = blocks[i]
    if block.t == "Header" then
      if block.level == 1 then
        error("ManPage.lua: the page of " .. command .. " has a second title")
      end
      block.level = block.level - 1
    end
    page:insert(block)
  end
  doc.blocks = page
  return doc
end

return {
  { Meta = read_metadata },
  { Link = link, Image = function() return {} end },
  { Pandoc = command_page },
  { Header = capitals },
}
