-- Builds the protocol-buffer module's built-in description of the descriptor
-- messages from protoc's descriptor set of descriptor.proto.
--
--   lua5.3 MakeBuiltinDescriptor.lua descriptor.pb BuiltinDescriptor.c
--
-- The output is one file record in wire format (names with their NUL, so the
-- module uses them in place), embedded as a byte array:
--   1 name, 3 message names, 4 field counts, 5 field records,
--   6 enum names, 7 value counts, 8 value names, 9 value numbers.
-- Field record: 1 name, 2 number, 3 label (0 optional, 1 required,
-- 2 repeated), 4 type, 5 type name, 6 integer default, 7 string default,
-- 8 real default.

local input, output = arg[1], arg[2]
assert(input and output, "usage: MakeBuiltinDescriptor.lua descriptor.pb output.c")

-- The messages and fields the module bootstraps from, in this order.
local MESSAGES = {
  {"google.protobuf.FileDescriptorSet", {"file"}},
  {"google.protobuf.FileDescriptorProto", {"name", "package", "dependency", "message_type", "enum_type",
    "service", "extension", "options", "source_code_info"}},
  {"google.protobuf.DescriptorProto", {"name", "field", "extension", "nested_type", "enum_type",
    "extension_range", "options"}},
  {"google.protobuf.DescriptorProto.ExtensionRange", {"start", "end"}},
  {"google.protobuf.FieldDescriptorProto", {"name", "number", "label", "type", "type_name", "extendee",
    "default_value", "options"}},
  {"google.protobuf.EnumDescriptorProto", {"name", "value", "options"}},
  {"google.protobuf.EnumValueDescriptorProto", {"name", "number", "options"}},
  {"google.protobuf.ServiceDescriptorProto", {"name", "method", "options"}},
  {"google.protobuf.MethodDescriptorProto", {"name", "input_type", "output_type", "options"}},
  {"google.protobuf.FileOptions", {"java_package", "java_outer_classname", "java_multiple_files",
    "java_generate_equals_and_hash", "optimize_for", "cc_generic_services", "java_generic_services",
    "py_generic_services", "uninterpreted_option"}},
  {"google.protobuf.MessageOptions", {"message_set_wire_format", "no_standard_descriptor_accessor",
    "uninterpreted_option"}},
  {"google.protobuf.FieldOptions", {"ctype", "packed", "deprecated", "experimental_map_key",
    "uninterpreted_option"}},
  {"google.protobuf.EnumOptions", {"uninterpreted_option"}},
  {"google.protobuf.EnumValueOptions", {"uninterpreted_option"}},
  {"google.protobuf.ServiceOptions", {"uninterpreted_option"}},
  {"google.protobuf.MethodOptions", {"uninterpreted_option"}},
  {"google.protobuf.UninterpretedOption", {"name", "identifier_value", "positive_int_value",
    "negative_int_value", "double_value", "string_value", "aggregate_value"}},
  {"google.protobuf.UninterpretedOption.NamePart", {"name_part", "is_extension"}},
  {"google.protobuf.SourceCodeInfo", {"location"}},
  {"google.protobuf.SourceCodeInfo.Location", {"path", "span"}},
}

local ENUMS = {
  "google.protobuf.FieldDescriptorProto.Type",
  "google.protobuf.FieldDescriptorProto.Label",
  "google.protobuf.FileOptions.OptimizeMode",
  "google.protobuf.FieldOptions.CType",
}

-- Fields that later editions of descriptor.proto retired; older descriptor
-- sets may still carry them.
local RETIRED = {
  ["google.protobuf.FieldOptions.experimental_map_key"] = {number = 9, label = 1, type = 9},
}

---------------------------------------------------------------------------
-- wire reading

local function read_varint(s, pos)
  local value, shift = 0, 0
  while true do
    local b = s:byte(pos)
    assert(b, "truncated varint")
    pos = pos + 1
    value = value | ((b & 0x7F) << shift)
    if b < 0x80 then return value, pos end
    shift = shift + 7
    assert(shift < 70, "varint too long")
  end
end

-- fields[number] = list of values (integers or strings)
local function parse(s)
  local fields, pos = {}, 1
  while pos <= #s do
    local key
    key, pos = read_varint(s, pos)
    local number, wire = key >> 3, key & 7
    local value
    if wire == 0 then
      value, pos = read_varint(s, pos)
    elseif wire == 1 then
      value = s:sub(pos, pos + 7); pos = pos + 8
    elseif wire == 2 then
      local n
      n, pos = read_varint(s, pos)
      value = s:sub(pos, pos + n - 1); pos = pos + n
    elseif wire == 5 then
      value = s:sub(pos, pos + 3); pos = pos + 4
    else
      error("unsupported wire type " .. wire)
    end
    fields[number] = fields[number] or {}
    table.insert(fields[number], value)
  end
  return fields
end

local function first(fields, number) return fields[number] and fields[number][1] end
local function all(fields, number) return fields[number] or {} end

---------------------------------------------------------------------------
-- collect messages and enums of descriptor.proto by full name

local f = assert(io.open(input, "rb"))
local set = parse(f:read("a"))
f:close()

local messages, enums = {}, {}

local function collect_enum(prefix, bytes)
  local e = parse(bytes)
  local name = prefix .. "." .. first(e, 1)
  local values = {}
  for _, vb in ipairs(all(e, 2)) do
    local v = parse(vb)
    local number = first(v, 2) or 0
    if number >= 0x80000000 then number = number - (1 << 64) end
    table.insert(values, {name = first(v, 1), number = number})
  end
  enums[name] = values
end

local function collect_message(prefix, bytes)
  local m = parse(bytes)
  local name = prefix .. "." .. first(m, 1)
  local fields = {}
  for _, fb in ipairs(all(m, 2)) do
    local fd = parse(fb)
    local type_name = first(fd, 6)
    if type_name and type_name:sub(1, 1) == "." then type_name = type_name:sub(2) end
    fields[first(fd, 1)] = {
      number = first(fd, 3), label = first(fd, 4) or 1, type = first(fd, 5),
      type_name = type_name, default = first(fd, 7),
    }
  end
  messages[name] = fields
  for _, nb in ipairs(all(m, 3)) do collect_message(name, nb) end
  for _, eb in ipairs(all(m, 4)) do collect_enum(name, eb) end
end

for _, file_bytes in ipairs(all(set, 1)) do
  local file = parse(file_bytes)
  local package = first(file, 2) or ""
  for _, mb in ipairs(all(file, 4)) do collect_message(package, mb) end
  for _, eb in ipairs(all(file, 5)) do collect_enum(package, eb) end
end

---------------------------------------------------------------------------
-- wire writing

local function varint(v)
  local out = {}
  repeat
    local b = v & 0x7F
    v = v >> 7
    if v ~= 0 then b = b | 0x80 end
    out[#out + 1] = string.char(b)
  until v == 0
  return table.concat(out)
end

local function key(number, wire) return varint(number << 3 | wire) end
local function int_field(number, v) return key(number, 0) .. varint(v) end
local function bytes_field(number, s) return key(number, 2) .. varint(#s) .. s end
local function text_field(number, s) return bytes_field(number, s .. "\0") end

local TYPE_DOUBLE, TYPE_FLOAT, TYPE_BOOL, TYPE_STRING, TYPE_ENUM = 1, 2, 8, 9, 14

local function field_record(name, fd)
  local parts = {text_field(1, name), int_field(2, fd.number), int_field(3, fd.label - 1),
                 int_field(4, fd.type)}
  if fd.type_name then parts[#parts + 1] = text_field(5, fd.type_name) end
  local default = fd.default
  if default then
    if fd.type == TYPE_STRING or fd.type == TYPE_ENUM then
      parts[#parts + 1] = text_field(7, default)
    elseif fd.type == TYPE_DOUBLE or fd.type == TYPE_FLOAT then
      parts[#parts + 1] = key(8, 1) .. string.pack("<d", tonumber(default))
    elseif fd.type == TYPE_BOOL then
      if default == "true" then parts[#parts + 1] = int_field(6, 1) end
    else
      local v = math.tointeger(tonumber(default))
      if v and v ~= 0 then parts[#parts + 1] = int_field(6, v & 0xFFFFFFFF) end
    end
  end
  return table.concat(parts)
end

local out = {text_field(1, "descriptor")}
local names, sizes, records = {}, {}, {}
for _, entry in ipairs(MESSAGES) do
  local name, field_names = entry[1], entry[2]
  local fields = assert(messages[name], "descriptor.proto lacks " .. name)
  names[#names + 1] = text_field(3, name)
  sizes[#sizes + 1] = int_field(4, #field_names)
  for _, field_name in ipairs(field_names) do
    local fd = fields[field_name] or RETIRED[name .. "." .. field_name]
    assert(fd, "descriptor.proto lacks " .. name .. "." .. field_name)
    records[#records + 1] = bytes_field(5, field_record(field_name, fd))
  end
end
local enum_names, enum_sizes, value_names, value_ids = {}, {}, {}, {}
for _, name in ipairs(ENUMS) do
  local values = assert(enums[name], "descriptor.proto lacks " .. name)
  enum_names[#enum_names + 1] = text_field(6, name)
  enum_sizes[#enum_sizes + 1] = int_field(7, #values)
  for _, v in ipairs(values) do
    value_names[#value_names + 1] = text_field(8, v.name)
    value_ids[#value_ids + 1] = int_field(9, v.number)
  end
end
for _, list in ipairs({names, sizes, records, enum_names, enum_sizes, value_names, value_ids}) do
  out[#out + 1] = table.concat(list)
end
local data = table.concat(out)

local lines = {
  "/* Generated by MakeBuiltinDescriptor.lua from descriptor.proto; do not edit. */",
  "#include \"game/protobuf/Protobuf.h\"",
  "",
  "const unsigned char protobuf_builtin_descriptor[] = {",
}
for i = 1, #data, 16 do
  local row = {}
  for k = i, math.min(i + 15, #data) do row[#row + 1] = string.format("0x%02x,", data:byte(k)) end
  lines[#lines + 1] = "    " .. table.concat(row, " ")
end
lines[#lines + 1] = "};"
lines[#lines + 1] = string.format("const size_t protobuf_builtin_descriptor_size = %d;", #data)
lines[#lines + 1] = ""

local o = assert(io.open(output, "wb"))
o:write(table.concat(lines, "\n"))
o:close()
